#pragma once

#include "core/durations.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

// The application's commands, in one place for every way of asking for them: the
// client's menus (through ClientCommands), the desktop-menu channel, notification clicks
// and links. Commands on the web application go to the screen that shows it, while it
// shows it; window commands go to the main window through the window manager.
class AppCommands {
public:
    static AppCommands& instance();

    // A window system that does not answer the destroy request does not keep the
    // process alive.
    static constexpr Duration destroyTimeout = durations::trayDestroy;

    struct WebAppTarget {
        std::function<QCoro::Task<>(QString page)> openSettings;
        std::function<QCoro::Task<>()> reload;
        std::function<QCoro::Task<>()> signOut;
    };

    // The newest screen takes the web application's commands over; `release` removes
    // them only while `owner` still holds them.
    void setWebApp(QObject* owner, WebAppTarget target);
    void releaseWebApp(QObject* owner);
    bool hasWebApp() const { return !m_webAppOwner.isNull(); }

    // Each does nothing when no one is there to do it, and never fails.
    QCoro::Task<> openSettings(QString page = QStringLiteral("general"));
    QCoro::Task<> reload();
    QCoro::Task<> signOut();
    // Shows the window (restoring it when minimised) and focuses it.
    QCoro::Task<> showWindow();
    QCoro::Task<> closeWindow();
    // Destroys the window, then ends the process with exit code 0, whatever the window
    // system answers; nothing else is torn down first.
    QCoro::Task<> quit();
    // Hands `url` to the user's browser when the system's launcher can open it; false
    // when it could not be opened (the failure is logged, nothing is shown).
    QCoro::Task<bool> openInBrowser(QUrl url);
    // A page of the service (`path` on its origin) in the system browser, as the sign-in
    // address opens; nothing when the address does not parse.
    QCoro::Task<> openServicePage(QString path);

    // Answers "openSettings" on "varno/desktop_menu" from here.
    static void installMenuChannel();
    static constexpr const char* menuChannel = "varno/desktop_menu";

private:
    QPointer<QObject> m_webAppOwner;
    WebAppTarget m_webApp;
};
