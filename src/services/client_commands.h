#pragma once

#include "platform/menu_entry.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

// What a menu knows when it is drawn: the title bar follows the session, the tray knows
// none (rows shown only to a signed-in user stay out of it).
struct CommandContext {
    bool signedIn = false;
};

// The menus a command appears in.
enum class CommandMenu : unsigned { TitleBar = 1, Tray = 2, Both = 3 };

// A menu draws a separator wherever the group changes from one drawn row to the next.
enum class CommandGroup { Product, WebApp, ServicePages, Background, Window, Exit };

// One command of the client, as its menus offer it.
struct ClientCommand {
    const char* id;      // what the menus answer and tests name
    const char* textKey; // its label in the text table
    CommandMenu menus;
    CommandGroup group;
    bool heading = false; // the menu's title
    // When the row is drawn / can be chosen; always when not set.
    std::function<bool(const CommandContext&)> shown = {};
    std::function<bool(const CommandContext&)> enabled = {};
    // A checkable row sets both: its state as drawn now, and what choosing it does with
    // the opposite state. Its `run` stays empty.
    std::function<bool()> checked = {};
    std::function<QCoro::Task<>(bool)> setChecked = {};
    // What choosing it does; empty for an entry the menu itself answers (the product entry).
    std::function<QCoro::Task<>()> run = {};

    bool in(CommandMenu menu) const { return (unsigned(menus) & unsigned(menu)) != 0; }
    bool checkable() const { return bool(checked); }
};

// A list of commands and the menus drawn from it. `client()` is the client's own list
// (client_commands.cpp), which the title-bar menu and the tray menu both draw.
class ClientCommands {
public:
    explicit ClientCommands(QList<ClientCommand> rows);
    static const ClientCommands& client();

    const QList<ClientCommand>& rows() const { return m_rows; }
    const ClientCommand* find(const QString& id) const;
    // The rows of `menu` drawn in `lang` as `context` allows, separators between groups.
    QList<MenuEntry> entries(CommandMenu menu, const QString& lang, const CommandContext& context) const;
    // Every row of `menu` with its label, whether drawn now or not.
    QList<QPair<QString, QString>> labels(CommandMenu menu, const QString& lang) const;
    // Carries out `id` as chosen in `menu`. An id the menu does not offer now (unknown,
    // not in that menu, hidden or disabled) runs nothing and answers false.
    QCoro::Task<bool> run(QString id, CommandMenu menu, CommandContext context) const;

private:
    QList<ClientCommand> m_rows;
};
