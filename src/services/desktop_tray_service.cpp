/*
 * Sets up the notification-area icon once per platform tray: init() connects the icon's click and
 * menu signals, sets icon, tooltip and menu, and only then records the tray in m_trayReady, so
 * ready() stays false after any failure and a later init() tries again. A click shows the window;
 * a menu row runs the client command with its id through choose(), which redraws the menu only for
 * a checkable command that ran.
 */
#include "services/desktop_tray_service.h"

#include "core/errors.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "platform/platform.h"
#include "platform/tray_icon.h"
#include "services/app_commands.h"
#include "services/client_commands.h"
#include "services/desktop_locale_service.h"

#include <exception>

namespace {

// The throw is caught by init(), which logs it and carries on without a tray.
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
    // Cleared first, so a failure partway through leaves ready() false.
    m_trayReady.clear();
    m_language = DesktopLocaleService::current();
    try {
        listen();
        co_await tray().setIcon(QString::fromLatin1(iconPath));
        co_await tray().setToolTip(QString::fromLatin1(toolTip));
        co_await refreshMenu();
        m_trayReady = &tray();
    } catch (const std::exception&) {
        // No tray here: nothing is shown and the client runs on.
        logIgnored(lcApp, "setting up the tray");
    }
}

bool DesktopTrayService::ready() const {
    // Compared with the platform's current tray, so a tray object that was replaced makes ready()
    // false and init() set up again.
    return m_trayReady && m_trayReady.data() == Platform::instance().tray;
}

void DesktopTrayService::listen() {
    // A retry after a failed start must not listen twice.
    disconnect(m_clicked);
    disconnect(m_menuItem);
    TrayIcon& icon = tray();
    m_clicked = connect(&icon, &TrayIcon::clicked, this, [] { AppCommands::instance().showWindow(); });
    m_menuItem = connect(&icon, &TrayIcon::menuItemClicked, this, [this](const QString& id) { choose(id); });
}

QCoro::Task<> DesktopTrayService::refreshMenu() {
    const QList<MenuEntry> entries = ClientCommands::client().entries(CommandMenu::Tray, m_language, {});
    co_await tray().setContextMenu(entries);
}

QCoro::Task<> DesktopTrayService::choose(QString id) {
    // Tells whether the service still exists once the command's await has resumed.
    QPointer self(this);
    const bool ran = co_await ClientCommands::client().run(id, CommandMenu::Tray, {});
    const ClientCommand* row = ClientCommands::client().find(id);
    if (!self || !ran || !row->checkable())
        co_return;
    try {
        co_await self->refreshMenu();
    } catch (const std::exception&) {
        logIgnored(lcApp, "showing a tray entry's new state");
    }
}
