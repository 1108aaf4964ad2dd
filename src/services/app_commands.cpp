#include "services/app_commands.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "platform/method_channel.h"
#include "platform/platform.h"
#include "platform/url_launcher.h"

AppCommands& AppCommands::instance() {
    static AppCommands commands;
    return commands;
}

void AppCommands::setWebApp(QObject* owner, WebAppTarget target) {
    m_webAppOwner = owner;
    m_webApp = std::move(target);
}

void AppCommands::releaseWebApp(QObject* owner) {
    if (m_webAppOwner != owner)
        return;
    m_webAppOwner = nullptr;
    m_webApp = {};
}

QCoro::Task<> AppCommands::openSettings(QString page) {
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

void AppCommands::showWindow() {
    if (m_window.show)
        m_window.show();
}

void AppCommands::quit() {
    if (m_window.quit)
        m_window.quit();
}

QCoro::Task<bool> AppCommands::openInBrowser(QUrl url) {
    UrlLauncher* launcher = Platform::instance().urlLauncher;
    if (!launcher || !url.isValid() || !launcher->canOpen(url))
        co_return false;
    try {
        co_return co_await launcher->open(url);
    } catch (...) {
        logIgnored(lcApp, "opening a page in the browser");
        co_return false;
    }
}

void AppCommands::installMenuChannel() {
    MethodChannels::instance().setHandler(QString::fromLatin1(menuChannel),
                                          [](QString method, QVariant) -> QCoro::Task<QVariant> {
                                              // Arguments sent with "openSettings" are ignored: the page is
                                              // always "general".
                                              if (method == QStringLiteral("openSettings"))
                                                  co_await AppCommands::instance().openSettings();
                                              co_return QVariant();
                                          });
}
