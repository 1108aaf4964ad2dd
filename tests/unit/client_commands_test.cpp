/*
 * Tests ClientCommands, which turns a table of rows into menu entries and runs the row a menu
 * reports as chosen. A fixture builds a five-row table whose predicates and checked state read the
 * fixture's own fields, so each case can flip them and observe the result. `drawn` flattens the
 * entries into short strings so a whole menu compares in one assertion. `run` is awaited to
 * completion and answers whether the chosen id was a row that menu offers right now. The last test
 * checks the client's real table: the rows it draws, unique ids, and the shape of checkable rows.
 */
#include "i18n/interface_texts.h"
#include "services/client_commands.h"
#include "support/await.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QSet>

using testing_support::await;

namespace {

// "-" for a separator, else the id, marked "!" for the heading, "[x]"/"[ ]" when
// checkable and "~" when disabled.
QStringList drawn(const QList<MenuEntry>& entries) {
    QStringList out;
    for (const MenuEntry& e : entries) {
        if (e.separator) {
            out << QStringLiteral("-");
            continue;
        }
        // Only checkable rows get a prefix, so the same id reads "[ ]keep" or "keep" depending on
        // the row's kind.
        QString line = e.checkable ? (e.checked ? QStringLiteral("[x]") : QStringLiteral("[ ]")) : QString();
        line += e.id;
        // "!" is appended before "~", so a disabled heading would read "varno!~".
        if (e.heading)
            line += u'!';
        if (!e.enabled)
            line += u'~';
        out << line;
    }
    return out;
}

// Serves as both a `shown` and an `enabled` predicate; both read the context passed to `entries`
// or `run`.
bool signedIn(const CommandContext& context) {
    return context.signedIn;
}

// A list with each kind of row: a heading, a row only a signed-in user sees, a row
// disabled while signed out, a checkable row whose state lives outside the list, and a
// row of one menu only.
class CommandListTest : public ::testing::Test {
protected:
    // Holds the state of the "keep" row: its `checked` lambda reads it and its `setChecked` lambda
    // writes it.
    bool keepRunning = false;
    // Each value `setChecked` received, in order, so a test can tell a written state from a flag
    // set directly.
    QList<bool> written;
    QStringList ran;

    // The captured id must outlive the action; every caller passes a string literal.
    std::function<QCoro::Task<>()> record(const char* id) {
        return [this, id]() -> QCoro::Task<> {
            ran << QString::fromLatin1(id);
            co_return;
        };
    }

    // Built in-class so each test gets a fresh table whose lambdas capture this fixture.
    ClientCommands commands{{
        {.id = "varno",
         .textKey = "chrome_varno",
         .menus = CommandMenu::TitleBar,
         .group = CommandGroup::Product,
         .heading = true},
        {.id = "logout",
         .textKey = "chrome_logout",
         .menus = CommandMenu::TitleBar,
         .group = CommandGroup::WebApp,
         .shown = signedIn,
         .run = record("logout")},
        {.id = "help",
         .textKey = "chrome_help",
         .menus = CommandMenu::Both,
         .group = CommandGroup::ServicePages,
         .enabled = signedIn,
         .run = record("help")},
        {.id = "keep",
         .textKey = "chrome_close",
         .menus = CommandMenu::Both,
         .group = CommandGroup::Window,
         .checked = [this] { return keepRunning; },
         .setChecked = [this](bool on) -> QCoro::Task<> {
             // Recorded before the state changes, so `written` lists every write, including one
             // that leaves the value unchanged.
             written << on;
             keepRunning = on;
             co_return;
         }},
        {.id = "quit",
         .textKey = "tray_quit",
         .menus = CommandMenu::Tray,
         .group = CommandGroup::Exit,
         .run = record("quit")},
    }};
};

TEST_F(CommandListTest, EachMenuDrawsItsRowsWithTheirStateAndSeparatorsBetweenGroups) {
    const struct {
        CommandMenu menu;
        bool signedIn;
        QStringList expected;
    } cases[] = {
        {CommandMenu::TitleBar, false, {"varno!", "-", "help~", "-", "[ ]keep"}},
        {CommandMenu::TitleBar, true, {"varno!", "-", "logout", "-", "help", "-", "[ ]keep"}},
        // No separator before the first row drawn.
        {CommandMenu::Tray, false, {"help~", "-", "[ ]keep", "-", "quit"}},
    };
    // Signed out, "logout" is hidden and its WebApp group has no drawn row, so only one separator
    // sits between "varno!" and "help~".
    for (const auto& c : cases)
        EXPECT_EQ(drawn(commands.entries(c.menu, QStringLiteral("en"), {.signedIn = c.signedIn})), c.expected)
            << c.expected.join(u' ').toStdString();

    // `checked` is read when `entries` is called; with the flag set, Tray position 2 ("help~",
    // "-", keep) shows "[x]keep".
    keepRunning = true;
    EXPECT_EQ(drawn(commands.entries(CommandMenu::Tray, QStringLiteral("en"), {})).at(2),
              QStringLiteral("[x]keep"));

    // Labels are the rows' texts in the language asked for; every row of the menu has
    // one, drawn or not.
    const QList<MenuEntry> german = commands.entries(CommandMenu::TitleBar, QStringLiteral("de"), {});
    // The last TitleBar row is "keep", whose text key is "chrome_close".
    EXPECT_EQ(german.last().label, InterfaceTexts::t(QStringLiteral("de"), QStringLiteral("chrome_close")));
    // Labels include hidden rows: varno, logout, help and keep make 4, while "quit" is Tray-only
    // and absent.
    const auto labels = commands.labels(CommandMenu::TitleBar, QStringLiteral("en"));
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[1], (QPair<QString, QString>{"logout", "Logout"}));
}

TEST_F(CommandListTest, OnlyWhatTheMenuOffersNowRuns) {
    const struct {
        const char* id;
        CommandMenu menu;
        bool signedIn;
        bool runs;
    } cases[] = {
        {"logout", CommandMenu::TitleBar, true, true},
        {"logout", CommandMenu::TitleBar, false, false}, // hidden
        {"help", CommandMenu::Tray, true, true},
        {"help", CommandMenu::Tray, false, false},    // disabled
        {"quit", CommandMenu::TitleBar, true, false}, // another menu's row
        {"quit", CommandMenu::Tray, false, true},
        {"Quit", CommandMenu::Tray, true, false},      // ids compare exactly
        {"show", CommandMenu::Tray, true, false},      // unknown
        {"", CommandMenu::Tray, true, false},          // a dismissed menu
        {"varno", CommandMenu::TitleBar, false, true}, // answered by the menu itself
    };
    for (const auto& c : cases) {
        ran.clear();
        const bool answered =
            await(commands.run(QString::fromLatin1(c.id), c.menu, {.signedIn = c.signedIn}));
        EXPECT_EQ(answered, c.runs) << c.id << " signed in: " << c.signedIn;
        // The heading has no run action, so it answers true without recording anything.
        const bool hasAction = QStringLiteral("varno") != QLatin1String(c.id);
        EXPECT_EQ(ran, c.runs && hasAction ? QStringList{QString::fromLatin1(c.id)} : QStringList()) << c.id;
    }
}

// "keep" is in both menus and its state is shared: toggling from Tray and then TitleBar writes
// true, then false.
TEST_F(CommandListTest, ChoosingACheckableRowWritesTheOppositeState) {
    EXPECT_TRUE(await(commands.run(QStringLiteral("keep"), CommandMenu::Tray, {})));
    EXPECT_TRUE(keepRunning);
    EXPECT_TRUE(commands.entries(CommandMenu::TitleBar, QStringLiteral("en"), {}).last().checked);
    EXPECT_TRUE(await(commands.run(QStringLiteral("keep"), CommandMenu::TitleBar, {})));
    EXPECT_FALSE(keepRunning);
    EXPECT_EQ(written, (QList<bool>{true, false}));
    EXPECT_TRUE(ran.isEmpty());
}

// The client's own list, named by id.
TEST(ClientCommandListTest, TheTitleBarAndTheTrayDrawTheClientsRows) {
    // The process-wide table the client uses.
    const ClientCommands& client = ClientCommands::client();
    const auto menu = [&](CommandMenu which, bool signedIn) {
        return drawn(client.entries(which, QStringLiteral("en"), {.signedIn = signedIn}));
    };
    // Where the system has no start at log-in, only "keep running" is offered.
    EXPECT_EQ(menu(CommandMenu::TitleBar, true),
              (QStringList{"varno!", "-", "about", "reload", "logout", "-", "help", "contact", "-",
                           "[ ]keep_running", "-", "close"}));
    EXPECT_EQ(menu(CommandMenu::TitleBar, false),
              (QStringList{"varno!", "-", "about", "reload", "-", "help", "contact", "-", "[ ]keep_running", "-",
                           "close"}));
    EXPECT_EQ(menu(CommandMenu::Tray, true), (QStringList{"open", "-", "[ ]keep_running", "-", "quit"}));
    // A fake autostart that reports enabled makes "start_at_login" appear, checked.
    FakeAutostart autostart;
    autostart.enabled = true;
    Platform::instance().autostart = &autostart;
    EXPECT_EQ(menu(CommandMenu::Tray, false),
              (QStringList{"open", "-", "[ ]keep_running", "[x]start_at_login", "-", "quit"}));
    // Reset so later tests see no autostart and the title-bar lists above stay valid.
    Platform::instance().autostart = nullptr;

    QSet<QString> ids;
    for (const ClientCommand& row : client.rows()) {
        EXPECT_FALSE(ids.contains(QLatin1String(row.id))) << row.id;
        ids.insert(QLatin1String(row.id));
        // A checkable row both reads and writes its state.
        EXPECT_EQ(bool(row.checked), bool(row.setChecked)) << row.id;
        // The test requires a row to either run an action or toggle a state, not both.
        EXPECT_FALSE(row.checkable() && row.run) << row.id;
    }
}

} // namespace
