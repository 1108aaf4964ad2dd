#include "services/desktop_tray_service.h"

#include "core/async.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "i18n/login_i18n.h"
#include "platform/platform.h"
#include "platform/tray_icon.h"
#include "platform/window_manager.h"
#include "services/desktop_locale_service.h"


#include <exception>

namespace {

TrayIcon& tray() {
    TrayIcon* icon = Platform::instance().tray;
    if (!icon)
        throw VarnoError(VarnoError::Kind::Channel, "no tray facility");
    return *icon;
}

} // namespace

DesktopTrayService& DesktopTrayService::instance() {
    static DesktopTrayService service;
    return service;
}

QCoro::Task<> DesktopTrayService::init() {
    if (ready())
        co_return;
    _trayReady.clear();
    try {
        listen();
        co_await tray().setIcon(QString::fromLatin1(iconPath));
        co_await tray().setToolTip(QString::fromLatin1(toolTip));
        co_await refreshMenu();
        _trayReady = &tray();
    } catch (const std::exception&) {
        // No tray here: nothing is shown and the client runs on.
        logIgnored(lcApp, "setting up the tray");
    }
}

bool DesktopTrayService::ready() const {
    return _trayReady && _trayReady.data() == Platform::instance().tray;
}

void DesktopTrayService::listen() {
    // A retry after a failed start must not listen twice.
    disconnect(m_clicked);
    disconnect(m_menuItem);
    TrayIcon& icon = tray();
    m_clicked = connect(&icon, &TrayIcon::clicked, this, [this] { showWindow(); });
    m_menuItem = connect(&icon, &TrayIcon::menuItemClicked, this, &DesktopTrayService::onMenuItem);
}

QCoro::Task<> DesktopTrayService::refreshMenu() {
    const QString lang = DesktopLocaleService::current();
    QList<TrayMenuItem> items;
    items.append(TrayMenuItem{QStringLiteral("open"), LoginI18n::t(lang, QStringLiteral("tray_open"))});
    items.append(TrayMenuItem{QString(), QString(), true});
    items.append(TrayMenuItem{QStringLiteral("quit"), LoginI18n::t(lang, QStringLiteral("tray_quit"))});
    co_await tray().setContextMenu(items);
}

void DesktopTrayService::onMenuItem(const QString& key) {
    if (key == QStringLiteral("quit"))
        _quit();
    else
        showWindow();
}

QCoro::Task<> DesktopTrayService::showWindow() {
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

QCoro::Task<> DesktopTrayService::_quit() {
    if (WindowManager* window = Platform::instance().windowManager) {
        try {
            co_await async::withTimeout(window->destroy(), destroyTimeout);
        } catch (const std::exception&) {
            // Ending the process ends the window too.
            logIgnored(lcApp, "closing the window");
        }
    }
    // Through the platform, which ends the process's event loop.
    if (const auto& exit = Platform::instance().exitProcess)
        exit(0);
}
