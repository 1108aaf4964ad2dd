#pragma once

#include "core/durations.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class TrayIcon;

// The client's icon in the notification area, with a way back to the window and a way
// out. Closing the window is not intercepted: the client does not hide in the tray.
class DesktopTrayService : public QObject {
    Q_OBJECT
public:
    static DesktopTrayService& instance();

    static constexpr const char* iconPath = ":/assets/icons/varno_app_icon.png";
    static constexpr const char* toolTip = "Varno";
    // A window system that does not answer the destroy request does not keep the
    // process alive.
    static constexpr Duration destroyTimeout = durations::trayDestroy;

    // Never fails: without a tray the client runs on without one. Once the tray shows
    // the icon, running it again does nothing.
    QCoro::Task<> init();
    // The platform's current tray shows the icon with its menu.
    bool ready() const;
    // Labels in the current language; run by `init` only, so they keep the start-up
    // language.
    QCoro::Task<> refreshMenu();
    QCoro::Task<> showWindow();
    QCoro::Task<> _quit();

private:
    DesktopTrayService() = default;
    void listen();
    void onMenuItem(const QString& key);

    QMetaObject::Connection m_clicked;
    QMetaObject::Connection m_menuItem;
    QPointer<TrayIcon> _trayReady; // the tray the icon was set up on
};
