/*
 * Carries out the application's commands from one shared instance: web-application commands go to
 * the callbacks the current screen registered through setWebApp, and window commands go to the
 * platform's window manager. Each command returns quietly when its target is absent. Window and
 * browser failures are logged and swallowed, not passed on. quit caps the window's destroy request
 * with destroyTimeout before asking the platform to end the process.
 */
#include "services/app_commands.h"

#include "core/async.h"
#include "core/config.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "platform/method_channel.h"
#include "platform/platform.h"
#include "platform/url_launcher.h"
#include "platform/window_manager.h"
#include "services/desktop_browser_launcher.h"

#include <exception>

// A function-local static, built on the first call and shared by every caller, including the
// menu-channel handler.
AppCommands& AppCommands::instance() {
    static AppCommands commands;
    return commands;
}

// Replaces any earlier owner outright, so the newest screen wins.
void AppCommands::setWebApp(QObject* owner, WebAppTarget target) {
    m_webAppOwner = owner;
    m_webApp = std::move(target);
}

// A screen already replaced by a newer one leaves that one's commands in place.
void AppCommands::releaseWebApp(QObject* owner) {
    if (m_webAppOwner != owner)
        return;
    m_webAppOwner = nullptr;
    m_webApp = {};
}

QCoro::Task<> AppCommands::openSettings(QString page) {
    // The owner is a QPointer, so a destroyed owner makes hasWebApp false even without a release;
    // each callback is also checked, because a target may leave some empty.
    if (hasWebApp() && m_webApp.openSettings)
        co_await m_webApp.openSettings(std::move(page));
}

QCoro::Task<> AppCommands::reload() {
    if (hasWebApp() && m_webApp.reload)
        co_await m_webApp.reload();
}

QCoro::Task<> AppCommands::signOut() {
    if (hasWebApp() && m_webApp.signOut)
        co_await m_webApp.signOut();
}

QCoro::Task<> AppCommands::showWindow() {
    WindowManager* window = Platform::instance().windowManager;
    if (!window)
        co_return;
    try {
        co_await window->show();
        co_await window->focus();
    } catch (const std::exception&) {
        // The window stays as it is.
        logIgnored(lcApp, "bringing the window forward");
    }
}

QCoro::Task<> AppCommands::closeWindow() {
    WindowManager* window = Platform::instance().windowManager;
    if (!window)
        co_return;
    try {
        co_await window->close();
    } catch (const std::exception&) {
        // A window system that refuses leaves the window as it is.
        logIgnored(lcApp, "closing the window");
    }
}

QCoro::Task<> AppCommands::quit() {
    if (WindowManager* window = Platform::instance().windowManager) {
        try {
            // The time cap lets exit below still run when the window system never answers.
            co_await async::withTimeout(window->destroy(), destroyTimeout);
        } catch (const std::exception&) {
            // Ending the process ends the window too.
            logIgnored(lcApp, "destroying the window");
        }
    }
    // Through the platform, which ends the process's event loop.
    if (const auto& exit = Platform::instance().exitProcess)
        exit(0);
}

QCoro::Task<bool> AppCommands::openInBrowser(QUrl url) {
    UrlLauncher* launcher = Platform::instance().urlLauncher;
    // canOpen is only asked once a launcher exists and the URL is valid.
    if (!launcher || !url.isValid() || !launcher->canOpen(url))
        co_return false;
    try {
        co_return co_await launcher->open(url);
    } catch (...) {
        logIgnored(lcApp, "opening a page in the browser");
        co_return false;
    }
}

QCoro::Task<> AppCommands::openServicePage(QString path) {
    const QUrl address(Config::serviceOrigin() + path, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty())
        co_return;
    // The system's launcher, then the platform's opener program; nothing to show when
    // neither works.
    co_await DesktopBrowserLauncher::openAuthUrl(address);
}

void AppCommands::installMenuChannel() {
    // The handler answers every method on the channel with an empty QVariant.
    MethodChannels::instance().setHandler(QString::fromLatin1(menuChannel),
                                          [](QString method, QVariant) -> QCoro::Task<QVariant> {
                                              // Arguments sent with "openSettings" are ignored: the page is
                                              // always "general".
                                              if (method == QStringLiteral("openSettings"))
                                                  co_await AppCommands::instance().openSettings();
                                              co_return QVariant();
                                          });
}
