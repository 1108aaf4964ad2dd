/*
 * Holds the client's command table and draws both menus from it. entries() filters rows by menu
 * and by the `shown` rule, and puts separators where the group changes. labels() lists every row
 * of a menu without filtering. run() checks the same filters again before carrying out a choice.
 * client() builds the table once and keeps it for the process, so row pointers handed out by
 * find() stay valid.
 */
#include "services/client_commands.h"

#include "core/logging.h"
#include "i18n/interface_texts.h"
#include "services/app_commands.h"
#include "services/desktop_background_options.h"

namespace {

// Used by both entries() and run(), so a row that would not be drawn is also refused when chosen.
bool allows(const std::function<bool(const CommandContext&)>& rule, const CommandContext& context) {
    return !rule || rule(context);
}

// The `shown` rule of the sign-out row: it is hidden while the menu's context has no session.
bool signedIn(const CommandContext& context) {
    return context.signedIn;
}

// The client's commands, in the order the menus draw them; a row a line or two, as a
// table reads.
// clang-format off
QList<ClientCommand> clientRows() {
    using M = CommandMenu;
    using G = CommandGroup;
    // The lambdas capture this pointer, so every choice goes to the AppCommands instance taken
    // when the table was built.
    AppCommands* app = &AppCommands::instance();
    return {
        {.id = "varno", .textKey = "chrome_varno", .menus = M::TitleBar, .group = G::Product, .heading = true},
        {.id = "about", .textKey = "chrome_about", .menus = M::TitleBar, .group = G::WebApp,
         .run = [app] { return app->openServicePage(QStringLiteral("/about")); }},
        {.id = "reload", .textKey = "chrome_reload", .menus = M::TitleBar, .group = G::WebApp,
         .run = [app] { return app->reload(); }},
        {.id = "logout", .textKey = "chrome_logout", .menus = M::TitleBar, .group = G::WebApp, .shown = signedIn,
         .run = [app] { return app->signOut(); }},
        {.id = "help", .textKey = "chrome_help", .menus = M::TitleBar, .group = G::ServicePages,
         .run = [app] { return app->openServicePage(QStringLiteral("/guide")); }},
        {.id = "contact", .textKey = "chrome_contact", .menus = M::TitleBar, .group = G::ServicePages,
         .run = [app] { return app->openServicePage(QStringLiteral("/contact")); }},
        {.id = "open", .textKey = "tray_open", .menus = M::Tray, .group = G::Window,
         .run = [app] { return app->showWindow(); }},
        // Running without the window: kept in the preferences and the system's log-in start.
        {.id = "keep_running", .textKey = "menu_keep_running", .menus = M::Both, .group = G::Background,
         .checked = [] { return DesktopBackgroundOptions::instance().keepRunning(); },
         .setChecked = [](bool on) -> QCoro::Task<> {
             // The bool from setKeepRunning is dropped, so a failed store goes unreported here.
             // The menu learns the real state only by reading `checked` again.
             DesktopBackgroundOptions::instance().setKeepRunning(on);
             co_return;
         }},
        {.id = "start_at_login", .textKey = "menu_start_at_login", .menus = M::Both, .group = G::Background,
         .shown = [](const CommandContext&) { return DesktopBackgroundOptions::instance().startAtLoginAvailable(); },
         .checked = [] { return DesktopBackgroundOptions::instance().startAtLogin(); },
         .setChecked = [](bool on) -> QCoro::Task<> {
             DesktopBackgroundOptions::instance().setStartAtLogin(on);
             co_return;
         }},
        {.id = "close", .textKey = "chrome_close", .menus = M::TitleBar, .group = G::Window,
         .run = [app] { return app->closeWindow(); }},
        {.id = "quit", .textKey = "tray_quit", .menus = M::Tray, .group = G::Exit,
         .run = [app] { return app->quit(); }},
    };
}
// clang-format on

} // namespace

ClientCommands::ClientCommands(QList<ClientCommand> rows)
    : m_rows(std::move(rows)) {}

// Built on first use and kept for the process. The pointers from find() and the `previous` pointer
// in entries() point into this list.
const ClientCommands& ClientCommands::client() {
    static const ClientCommands commands(clientRows());
    return commands;
}

const ClientCommand* ClientCommands::find(const QString& id) const {
    // Linear search by id. The first row with a matching id wins, and an id with no match gives
    // nullptr.
    for (const ClientCommand& row : m_rows)
        if (id == QLatin1String(row.id))
            return &row;
    return nullptr;
}

QList<MenuEntry> ClientCommands::entries(CommandMenu menu, const QString& lang,
                                         const CommandContext& context) const {
    QList<MenuEntry> drawn;
    // Tracks the last row drawn, not the last row in the table. So there is no separator before
    // the first drawn row, and a hidden row does not add one. For example, with no session
    // "logout" is skipped, and "reload" (WebApp) followed by "help" (ServicePages) still gets
    // exactly one separator.
    const ClientCommand* previous = nullptr;
    for (const ClientCommand& row : m_rows) {
        if (!row.in(menu) || !allows(row.shown, context))
            continue;
        if (previous && previous->group != row.group)
            drawn.append(MenuEntry{.separator = true});
        previous = &row;
        // `checked` is called only for checkable rows, because calling an empty std::function
        // throws. An unset `enabled` rule means enabled.
        drawn.append(MenuEntry{.id = QLatin1String(row.id),
                               .label = InterfaceTexts::t(lang, QLatin1String(row.textKey)),
                               .heading = row.heading,
                               .checkable = row.checkable(),
                               .checked = row.checkable() && row.checked(),
                               .enabled = allows(row.enabled, context)});
    }
    return drawn;
}

// Unlike entries(), this ignores `shown` and adds no separators. It lists rows the current context
// would hide, such as start_at_login when the system has no start at log-in.
QList<QPair<QString, QString>> ClientCommands::labels(CommandMenu menu, const QString& lang) const {
    QList<QPair<QString, QString>> out;
    for (const ClientCommand& row : m_rows)
        if (row.in(menu))
            out.append({QLatin1String(row.id), InterfaceTexts::t(lang, QLatin1String(row.textKey))});
    return out;
}

QCoro::Task<bool> ClientCommands::run(QString id, CommandMenu menu, CommandContext context) const {
    const ClientCommand* row = find(id);
    // The filters are checked again at choice time because the session or the platform may have
    // changed since the menu was drawn.
    if (!row || !row->in(menu) || !allows(row->shown, context) || !allows(row->enabled, context)) {
        // An empty id is refused without a log line; only a non-empty id the menu does not offer
        // is logged.
        if (!id.isEmpty())
            qCInfo(lcApp) << "a menu chose a command it does not offer:" << id;
        co_return false;
    }
    if (row->checkable()) {
        // The std::function is copied into the coroutine's frame, so the awaited task keeps its
        // own callable.
        const auto set = row->setChecked;
        // Toggles the row. The current state is read and its opposite is set; for example,
        // keep_running now off leads to setChecked(true).
        const bool next = !row->checked();
        co_await set(next);
    } else if (row->run) {
        const auto run = row->run;
        // A row with neither a check state nor `run`, such as the "varno" heading, does nothing
        // and still answers true.
        co_await run();
    }
    co_return true;
}
