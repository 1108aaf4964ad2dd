#pragma once

#include "core/durations.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class TrayIcon;

// The client's icon in the notification area, with the tray's rows of the client's
// commands (ClientCommands): a way back to the window and a way out. Closing the window
// is not intercepted: the client does not hide in the tray.
class DesktopTrayService : public QObject {
    Q_OBJECT
public:
    static DesktopTrayService& instance();

    static constexpr const char* iconPath = ":/assets/icons/varno_app_icon.png";
    static constexpr const char* toolTip = "Varno";

    // Never fails: without a tray the client runs on without one. Once the tray shows
    // the icon, running it again does nothing.
    QCoro::Task<> init();
    // The platform's current tray shows the icon with its menu.
    bool ready() const;
    // Draws the menu in the start-up language: labels stay as they were at start, while
    // a checkable row shows its state anew after it was chosen.
    QCoro::Task<> refreshMenu();

private:
    DesktopTrayService() = default;
    void listen();
    QCoro::Task<> choose(QString id);

    QMetaObject::Connection m_clicked;
    QMetaObject::Connection m_menuItem;
    QPointer<TrayIcon> m_trayReady; // the tray the icon was set up on
    QString m_language;             // the labels' language, fixed by `init`
};
