#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

// The application's commands, in one place for every way of asking for them: the
// desktop-menu channel, the title-bar menu, the tray, notification clicks and links.
// Commands on the web application go to the screen that shows it, while it shows it;
// window commands go to the window the start-up made.
class AppCommands {
public:
    static AppCommands& instance();

    struct WebAppTarget {
        std::function<QCoro::Task<>(QString page)> openSettings;
        std::function<QCoro::Task<>()> reload;
        std::function<QCoro::Task<>()> signOut;
    };
    struct WindowTarget {
        std::function<void()> show;
        std::function<void()> quit;
    };

    // The newest screen takes the web application's commands over; `release` removes
    // them only while `owner` still holds them.
    void setWebApp(QObject* owner, WebAppTarget target);
    void releaseWebApp(QObject* owner);
    bool hasWebApp() const { return !m_webAppOwner.isNull(); }
    void setWindow(WindowTarget target) { m_window = std::move(target); }

    // Each does nothing when no one is there to do it.
    QCoro::Task<> openSettings(QString page = QStringLiteral("general"));
    QCoro::Task<> reload();
    QCoro::Task<> signOut();
    void showWindow();
    void quit();
    // Hands `url` to the user's browser when the system's launcher can open it; false
    // when it could not be opened (the failure is logged, nothing is shown).
    QCoro::Task<bool> openInBrowser(QUrl url);

    // Answers "openSettings" on "varno/desktop_menu" from here.
    static void installMenuChannel();
    static constexpr const char* menuChannel = "varno/desktop_menu";

private:
    QPointer<QObject> m_webAppOwner;
    WebAppTarget m_webApp;
    WindowTarget m_window;
};
