// The offline task list as the user sees it, filled from a real (temporary) cache.

#include "core/clock.h"
#include "screens/offline_task_list.h"
#include "screens/offline_tasks_screen.h"
#include "services/offline_cache.h"
#include "support/await.h"
#include "support/test_http_server.h"
#include "support/fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace testing_support;

namespace {

struct HomeOverride : EnvOverride {
    // Sets HOME to the given path through EnvOverride; the fixture passes it a fresh temporary
    // directory, so each test runs with its own empty home.
    explicit HomeOverride(const QString& home) : EnvOverride("HOME", home) {}
};

// Keeps the alpha byte of the given value, so an expected colour compares exactly, transparency
// included, with what shownColor and QColor::rgba() return.
QColor rgba(QRgb value) {
    return QColor::fromRgba(value);
}

class OfflineTasksScreenTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Members are built in declaration order, so home exists before its path is read here; moving
    // this line above home would read the path of an unbuilt directory.
    HomeOverride homeOverride{home.path()};
    FakePlatform platform;

    void SetUp() override {
        // The clock is pinned to 09:00 on a fixed day, so only tasks whose scheduledDate is that
        // same day land in the Today section, whatever day the test runs.
        Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        // Waits until the cache is open before any test writes to it or builds a screen; the last
        // test reopens it on purpose to see a screen built while it opens.
        await(OfflineCache::init());
    }
    // Restores the real clock so that a pinned time does not carry into later tests.
    void TearDown() override { Clock::reset(); }

    // Each write is awaited, so a screen built after this call reads both lists; settings are
    // written only when given, and otherwise keep what the cache already holds.
    void cache(const Json& tasks, std::optional<Json> settings = std::nullopt) {
        await(OfflineCache::cacheTasks(tasks));
        if (settings)
            await(OfflineCache::cacheSettings(*settings));
    }

    // The cards of one section as the list draws them, each built as it is painted.
    QList<QWidget*> cards(OfflineTasksScreen& screen, const char* list) {
        // Any name other than "todayList" selects the Pending section.
        const auto section = QByteArray(list) == "todayList" ? OfflineTasksScreen::Section::Today
                                                              : OfflineTasksScreen::Section::Pending;
        QList<QWidget*> out;
        // cardsOf gives pointers into the screen's own task list, so they are only good while the
        // screen lives; the widgets built from them are independent.
        for (const Json* task : screen.cardsOf(section)) {
            // The list only paints its cards, so a widget is built here for each one to read its
            // labels.
            QWidget* card = screen._buildTaskCard(*task);
            // builtCards owns every widget built here, and they are freed with the fixture.
            card->setParent(&builtCards);
            out << card;
        }
        return out;
    }
    QWidget builtCards;
    // Gives an empty string when no label has that name, so a missing label and an empty one read
    // the same; the start-time checks rely on this.
    static QString text(const QWidget* parent, const char* name) {
        auto* l = parent->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }
    // Texts come in findChildren order, and the tests expect the Today placeholder before the
    // Pending one.
    static QStringList emptyStates(const OfflineTasksScreen& screen) {
        QStringList out;
        for (auto* l : screen.findChildren<QLabel*>(QStringLiteral("emptyStateText")))
            out << l->text();
        return out;
    }
    // Gives marker strings for no current row and for a heading or placeholder row, so the
    // keyboard test can tell that the current row is not a card.
    static QString currentTitle(OfflineTasksScreen& screen) {
        const QModelIndex current = screen.list()->currentIndex();
        if (!current.isValid())
            return QStringLiteral("(none)");
        // KindRole separates card rows from heading and placeholder rows in the same model.
        if (current.data(offlinelist::KindRole).toInt() != int(offlinelist::RowKind::Card))
            return QStringLiteral("(not a card)");
        return current.data(Qt::DisplayRole).toString();
    }
    static void showFocused(OfflineTasksScreen& screen, QSize size) {
        screen.resize(size);
        screen.show();
        // An ASSERT in a void helper returns only from the helper, so a test that calls it keeps
        // running even if the window never shows.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        // Focusing the list by tab makes the first card current, which the keyboard test checks
        // first.
        screen.list()->setFocus(Qt::TabFocusReason);
    }
    static QColor shownColor(QLabel* label) {
        // Polishing applies the style sheet first; without it the palette would still hold the
        // default text colour instead of the styled one.
        label->ensurePolished();
        return label->palette().color(QPalette::WindowText);
    }
};

// With nothing cached, both sections show their placeholder and both counts read 0.
TEST_F(OfflineTasksScreenTest, EmptyCacheShowsBothPlaceholdersAndZeroBadges) {
    OfflineTasksScreen screen;
    EXPECT_EQ(text(&screen, "offlineTitle"), QStringLiteral("Offline Mode"));
    EXPECT_EQ(screen.findChild<QToolButton*>(QStringLiteral("refreshButton"))->toolTip(),
              QStringLiteral("Refresh cache"));
    EXPECT_EQ(text(&screen, "noticeText"),
              QStringLiteral("Viewing cached data. Changes will sync when online."));
    EXPECT_EQ(text(&screen, "todayBadge"), QStringLiteral("0"));
    EXPECT_EQ(text(&screen, "pendingBadge"), QStringLiteral("0"));
    EXPECT_EQ(emptyStates(screen), (QStringList{QStringLiteral("No tasks scheduled for today"),
                                                QStringLiteral("No pending tasks")}));
    EXPECT_TRUE(cards(screen, "todayList").isEmpty());
}

TEST_F(OfflineTasksScreenTest, DoneTaskTodayIsStruckGreenAndNotPending) {
    // A done task scheduled for today is counted and drawn in Today but is not open, so Pending
    // stays empty and only its placeholder shows.
    cache(Json::parse(R"([{"title": "Ship it", "status": "done", "scheduledDate": "2026-03-01"}])"));
    OfflineTasksScreen screen;

    const auto today = cards(screen, "todayList");
    ASSERT_EQ(today.size(), 1);
    auto* title = today[0]->findChild<QLabel*>(QStringLiteral("taskTitle"));
    EXPECT_EQ(title->text(), QStringLiteral("Ship it"));
    EXPECT_TRUE(title->font().strikeOut());
    auto* status = today[0]->findChild<QLabel*>(QStringLiteral("statusBadge"));
    EXPECT_EQ(status->text(), QStringLiteral("Done"));
    EXPECT_EQ(shownColor(status), rgba(0xFF10B981));

    EXPECT_EQ(text(&screen, "todayBadge"), QStringLiteral("1"));
    EXPECT_EQ(text(&screen, "pendingBadge"), QStringLiteral("0"));
    EXPECT_TRUE(cards(screen, "pendingList").isEmpty());
    EXPECT_EQ(emptyStates(screen), QStringList{QStringLiteral("No pending tasks")});
}

// The count covers all 25 open tasks, while the list draws only the first 20 in cache order, Task
// 0 to Task 19; the cancelled task is in neither, and no task has a date, so Today is empty.
TEST_F(OfflineTasksScreenTest, TwentyFiveOpenTasksCountAllAndShowTwenty) {
    Json tasks = Json::array();
    for (int i = 0; i < 25; ++i)
        tasks.push_back({{"title", "Task " + std::to_string(i)}, {"status", i % 2 ? "todo" : "progress"}});
    tasks.push_back({{"title", "Dropped"}, {"status", "cancelled"}});
    cache(tasks);
    OfflineTasksScreen screen;

    EXPECT_EQ(text(&screen, "pendingBadge"), QStringLiteral("25"));
    const auto pending = cards(screen, "pendingList");
    ASSERT_EQ(pending.size(), 20);
    EXPECT_EQ(text(pending.first(), "taskTitle"), QStringLiteral("Task 0"));
    EXPECT_EQ(text(pending.last(), "taskTitle"), QStringLiteral("Task 19"));
    EXPECT_EQ(emptyStates(screen), QStringList{QStringLiteral("No tasks scheduled for today")});
}

TEST_F(OfflineTasksScreenTest, CardShowsStatusDurationStartAndImportance) {
    struct Case {
        const char* task;
        const char* status;
        QRgb statusColor;
        const char* duration;
        const char* start; // "" when no start time is shown
        const char* importance;
    };
    // durationMin wins over duration (45, not 10), and a null durationMin falls back to duration
    // (15). start_time is used when startTime is absent and is shown as written. Without a
    // duration the card shows 30min and without an importance it shows 5. "blocked" is shown as To
    // Do.
    const Case cases[] = {
        {R"({"status": "todo", "durationMin": 45, "duration": 10, "importance": 8, "startTime": "09:05"})",
         "To Do", 0xFF9CA3AF, "45min", "09:05", "8"},
        {R"({"status": "progress", "duration": 10, "start_time": "9:05:00"})", "In Progress", 0xFF3B82F6,
         "10min", "9:05:00", "5"},
        {R"({"status": "blocked"})", "To Do", 0xFF9CA3AF, "30min", "", "5"},
        {R"({"status": "cancelled", "durationMin": null, "duration": 15})", "Cancelled", 0xFFEF4444, "15min",
         "", "5"},
        {R"({})", "To Do", 0xFF9CA3AF, "30min", "", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task);
        OfflineTasksScreen screen;
        // The card is built with no parent here, so the unique_ptr frees it.
        std::unique_ptr<QWidget> card(screen._buildTaskCard(Json::parse(c.task)));
        auto* status = card->findChild<QLabel*>(QStringLiteral("statusBadge"));
        EXPECT_EQ(status->text(), QString::fromLatin1(c.status));
        EXPECT_EQ(shownColor(status), rgba(c.statusColor));
        EXPECT_EQ(text(card.get(), "taskDuration"), QString::fromLatin1(c.duration));
        EXPECT_EQ(text(card.get(), "taskStartTime"), QString::fromLatin1(c.start));
        EXPECT_EQ(text(card.get(), "importanceBadge"), QString::fromLatin1(c.importance));
        // No case has a title, so each card falls back to Untitled.
        EXPECT_EQ(text(card.get(), "taskTitle"), QStringLiteral("Untitled"));
    }

    // "blocked" is open: it is listed as pending.
    cache(Json::parse(R"([{"title": "Waiting", "status": "blocked"}])"));
    OfflineTasksScreen screen;
    EXPECT_EQ(text(&screen, "pendingBadge"), QStringLiteral("1"));
}

TEST_F(OfflineTasksScreenTest, ColoursParseAsHexWithTheDefaultOtherwise) {
    struct Case {
        std::optional<QString> text;
        QRgb expected;
    };
    // Any number of leading '#' is dropped and the rest is read as hex ARGB. Six digits get a full
    // alpha, and eight keep their own alpha. A "0x" prefix, a colour name, an empty or lone '#',
    // or no text at all give the default 0xFF6C63FF.
    const Case cases[] = {
        {QStringLiteral("#10B981"), 0xFF10B981},   {QStringLiteral("8010B981"), 0x8010B981},
        {QStringLiteral("10b981"), 0xFF10B981},    {QStringLiteral("##10B981"), 0xFF10B981},
        {QStringLiteral("blue"), 0xFF6C63FF},      {QStringLiteral(""), 0xFF6C63FF},
        {QStringLiteral("#"), 0xFF6C63FF},         {std::nullopt, 0xFF6C63FF},
        {QStringLiteral("FFF"), 0x00000FFF},       // three digits: not widened, so transparent
        {QStringLiteral("1FF10B981"), 0xFF10B981}, // longer: the low 32 bits
        {QStringLiteral("0x10B981"), 0xFF6C63FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(OfflineTasksScreen::_parseColor(c.text).rgba(), c.expected);
    }
    // An alpha byte of 0x80 is 128/255, about 0.502.
    EXPECT_NEAR(OfflineTasksScreen::_parseColor(QStringLiteral("8010B981")).alphaF(), 0.5, 0.01);
}

TEST_F(OfflineTasksScreenTest, ProjectColourComesFromSettingsElseTheFixedTable) {
    struct Case {
        std::optional<QString> projectId;
        QRgb withoutSettings;
        QRgb withSettings;
    };
    // Without settings, private, travel and launch come from the fixed table, while website and p1
    // get the default. Once settings list a project, that entry decides even without a colour:
    // travel drops to the default. private is not in the settings and keeps its table colour.
    const Case cases[] = {
        {QStringLiteral("private"), 0xFF10B981, 0xFF10B981},
        {QStringLiteral("travel"), 0xFFF59E0B, 0xFF6C63FF},
        {QStringLiteral("website"), 0xFF6C63FF, 0xFF6C63FF},
        {QStringLiteral("launch"), 0xFFEC4899, 0x80FF0000},
        {QStringLiteral("p1"), 0xFF6C63FF, 0xFF112233},
        {std::nullopt, 0xFF6C63FF, 0xFF6C63FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projectId.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(OfflineTasksScreen::_getProjectColor(c.projectId).rgba(), c.withoutSettings);
    }

    // "travel" is listed without a colour; the first "launch" decides; a project that is not
    // an object is passed over.
    cache(Json::array(), Json::parse(R"({"projects": [
        {"id": "travel"}, 5, {"id": "p1", "color": "#112233"},
        {"id": "launch", "color": "80FF0000"}, {"id": "launch", "color": "#000000"}]})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projectId.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(OfflineTasksScreen::_getProjectColor(c.projectId).rgba(), c.withSettings);
    }

    // The card's stripe uses it, with "project_id" when "projectId" is absent.
    OfflineTasksScreen screen;
    std::unique_ptr<QWidget> card(screen._buildTaskCard(Json::parse(R"({"project_id": "p1"})")));
    // The card exposes its stripe colour as the stripeColor property; the project is read from
    // project_id here because projectId is absent.
    EXPECT_EQ(card->property("stripeColor").value<QColor>().rgba(), 0xFF112233u);
}

TEST_F(OfflineTasksScreenTest, WrongTypedFieldsAreDrawnWithDefaultsAndOthersStay) {
    // The first record has a valid day, so it is still drawn, and each wrong-typed field gets its
    // default. The plain string is not drawn in Today, and the last record keeps its own values.
    cache(Json::parse(R"([
      {"title": 42, "status": 3, "startTime": 930, "projectId": 7, "durationMin": "45", "importance": "high",
       "scheduledDate": "2026-03-01"},
      "not a record",
      {"title": "Fine", "scheduledDate": "2026-03-01", "importance": 2}
    ])"));
    OfflineTasksScreen screen;

    const auto today = cards(screen, "todayList");
    ASSERT_EQ(today.size(), 2);
    EXPECT_EQ(text(today[0], "taskTitle"), QStringLiteral("Untitled"));
    EXPECT_EQ(text(today[0], "statusBadge"), QStringLiteral("To Do"));
    EXPECT_EQ(text(today[0], "taskDuration"), QStringLiteral("30min"));
    EXPECT_EQ(text(today[0], "taskStartTime"), QString());
    EXPECT_EQ(text(today[0], "importanceBadge"), QStringLiteral("5"));
    EXPECT_EQ(today[0]->property("stripeColor").value<QColor>().rgba(), 0xFF6C63FFu);
    EXPECT_EQ(text(today[1], "taskTitle"), QStringLiteral("Fine"));
    EXPECT_EQ(text(today[1], "importanceBadge"), QStringLiteral("2"));
}

TEST_F(OfflineTasksScreenTest, RefreshReadsTheCacheAgain) {
    OfflineTasksScreen screen;
    // The cache is written after the screen was built.
    cache(Json::parse(R"([{"title": "Later", "scheduledDate": "2026-03-01"}])"));
    EXPECT_TRUE(cards(screen, "todayList").isEmpty()); // the screen does not watch the cache

    // The refresh button makes the screen read the cache again. The pending count then becomes 1,
    // because a task without a status is open and open tasks are pending even when they are
    // scheduled for today.
    QTest::mouseClick(screen.findChild<QToolButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
    const auto today = cards(screen, "todayList");
    ASSERT_EQ(today.size(), 1);
    EXPECT_EQ(text(today[0], "taskTitle"), QStringLiteral("Later"));
    EXPECT_EQ(text(&screen, "pendingBadge"), QStringLiteral("1"));
}

// Only cards take the keyboard: it moves from card to card over the headings and the
// placeholders, and stops at the first and the last one.
TEST_F(OfflineTasksScreenTest, KeyboardMovesFromCardToCardOnly) {
    // T1 and T2 are closed, so they appear only in Today, and P1 to P3 appear only in Pending.
    // Headings sit between the two groups, and moving past them is what this test checks.
    cache(Json::parse(R"([
      {"title": "T1", "scheduledDate": "2026-03-01", "status": "done"},
      {"title": "T2", "scheduledDate": "2026-03-01", "status": "cancelled"},
      {"title": "P1"}, {"title": "P2"}, {"title": "P3"}])"));
    OfflineTasksScreen screen;
    showFocused(screen, QSize(600, 900));
    EXPECT_EQ(currentTitle(screen), QStringLiteral("T1")); // the keyboard lands on the first card

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* current;
    };
    // Up on the first card and Down on the last card stay put, and Right does nothing. Page Down
    // in a list this short goes straight to the last card, P3.
    const Step steps[] = {
        {Qt::Key_Up, Qt::NoModifier, "T1"},       {Qt::Key_Down, Qt::NoModifier, "T2"},
        {Qt::Key_Down, Qt::NoModifier, "P1"},     {Qt::Key_Down, Qt::NoModifier, "P2"},
        {Qt::Key_Up, Qt::NoModifier, "P1"},       {Qt::Key_Up, Qt::NoModifier, "T2"},
        {Qt::Key_End, Qt::NoModifier, "P3"},      {Qt::Key_Down, Qt::NoModifier, "P3"},
        {Qt::Key_Home, Qt::NoModifier, "T1"},     {Qt::Key_End, Qt::ControlModifier, "P3"},
        {Qt::Key_Home, Qt::ControlModifier, "T1"}, {Qt::Key_PageDown, Qt::NoModifier, "P3"},
        {Qt::Key_PageUp, Qt::NoModifier, "T1"},   {Qt::Key_Right, Qt::NoModifier, "T1"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(screen.list(), step.key, step.modifiers);
        EXPECT_EQ(currentTitle(screen), QString::fromLatin1(step.current))
            << QKeySequence(int(step.modifiers) | step.key).toString().toStdString();
    }
}

// A long day: paging moves a screen at a time, End reaches the last card and shows it,
// and the list holds no widget per card whatever the number of cards.
TEST_F(OfflineTasksScreenTest, ThousandsOfCardsAreDrawnNotBuilt) {
    Json tasks = Json::array();
    for (int i = 0; i < 2000; ++i)
        tasks.push_back({{"title", "Task " + std::to_string(i)}, {"scheduledDate", "2026-03-01"},
                         {"status", i % 2 ? "todo" : "done"}});
    cache(tasks);
    OfflineTasksScreen screen;
    showFocused(screen, QSize(600, 700));

    // Today is not capped, but Pending draws only 20 of the 1000 open tasks.
    EXPECT_EQ(screen.cardsOf(OfflineTasksScreen::Section::Today).size(), 2000u);
    EXPECT_EQ(screen.cardsOf(OfflineTasksScreen::Section::Pending).size(), 20u);
    EXPECT_EQ(text(&screen, "todayBadge"), QStringLiteral("2000"));
    // Fewer than 60 child widgets for 2000 cards shows that the cards are painted by the delegate,
    // not kept as widgets.
    EXPECT_LT(screen.findChildren<QWidget*>().size(), 60);

    auto* list = screen.list();
    QTest::keyClick(list, Qt::Key_PageDown);
    // Rows count headings and placeholders too, so a row number is not a card index.
    const int paged = list->currentIndex().row();
    EXPECT_GT(paged, 4); // more than one card down
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_GT(list->currentIndex().row(), paged);
    QTest::keyClick(list, Qt::Key_PageUp);
    EXPECT_LT(list->currentIndex().row(), list->model()->rowCount());
    EXPECT_EQ(currentTitle(screen).left(4), QStringLiteral("Task"));

    QTest::keyClick(list, Qt::Key_End);
    // The last card is the 20th open task, which is odd index 39: indices 1, 3, …, 39. Waiting is
    // needed because the view lays the long list out in batches.
    ASSERT_TRUE(waitUntil([&] { return currentTitle(screen) == QStringLiteral("Task 39"); }));
    // The view lays the long list out a batch at a time; the last card ends up in sight.
    EXPECT_TRUE(waitUntil([&] {
        return list->viewport()->rect().intersects(list->visualRect(list->currentIndex()));
    }));
}

// A drawn card is exactly as tall as the card widget it is drawn from, however its title
// wraps: rows that were too short or too tall would cut cards or open gaps.
TEST_F(OfflineTasksScreenTest, DrawnCardsAreAsTallAsTheCardWidget) {
    OfflineTasksScreen screen;
    // Row heights come from OfflineCardDelegate, so the list's delegate must be of that type for
    // the comparison to mean anything.
    auto* delegate = qobject_cast<OfflineCardDelegate*>(screen.list()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // 220 letters with no spaces cannot wrap at a word break, which tests the widest unbreakable
    // title.
    const std::string longTitle(220, 'w');
    const Json tasks[] = {
        Json::parse(R"({"title": "Short"})"),
        Json::parse(R"({"title": "A title of many words that wraps onto a second and maybe a third line of text"})"),
        Json{{"title", longTitle}},
        Json::parse(R"({"status": "done", "startTime": "09:30", "title": "Struck through and timed"})"),
        Json::parse(R"({})"),
    };
    // Narrow, medium and wide widths make titles wrap onto different numbers of lines.
    for (const int width : {180, 420, 868}) {
        for (const Json& task : tasks) {
            SCOPED_TRACE(task.dump() + " at " + std::to_string(width));
            std::unique_ptr<QWidget> card(screen._buildTaskCard(task));
            // Polishing first makes the style sheet's fonts and margins count in heightForWidth.
            card->ensurePolished();
            // The delegate works out a row's height from the task alone, and it must match the
            // height of a real card widget at the same width.
            EXPECT_EQ(delegate->cardHeight(task, width), card->heightForWidth(width));
        }
    }
}

// The screen reader meets a list whose items read as the cards read, and the headings with
// their counts; the focused item is the current card.
TEST_F(OfflineTasksScreenTest, ScreenReaderReadsTheListAsTheCards) {
    // Ship it is open and scheduled for today, so it is counted under both headings: Today 1,
    // Pending 2.
    cache(Json::parse(R"([
      {"title": "Ship it", "status": "progress", "durationMin": 45, "startTime": "09:30", "importance": 8,
       "scheduledDate": "2026-03-01"},
      {"title": "Later", "status": "blocked"}])"));
    OfflineTasksScreen screen;
    showFocused(screen, QSize(600, 700));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(screen.list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // The list takes the screen title as its accessible name.
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Offline Mode"));
    QStringList items;
    for (int i = 0; i < list->childCount(); ++i)
        items << list->child(i)->text(QAccessible::Name);
    // Order is not checked, and other rows such as placeholders may be present. A start time is
    // read only when the task has one: Later has none and reads the defaults of 30 min and
    // importance 5.
    EXPECT_THAT(items, testing::IsSupersetOf({
                           QStringLiteral("Today's Tasks, 1"),
                           QStringLiteral("Ship it, In Progress, 45 min, starts 09:30, importance 8"),
                           QStringLiteral("All Pending Tasks, 2"),
                           QStringLiteral("Later, To Do, 30 min, importance 5"),
                       }));
    // After showFocused the first card is current, so it is the item the screen reader has in
    // focus.
    QAccessibleInterface* focused = list->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name),
              QStringLiteral("Ship it, In Progress, 45 min, starts 09:30, importance 8"));
    EXPECT_EQ(focused->role(), QAccessible::ListItem);
}

// Shown while a large cache still opens, the list fills once the cache is open.
TEST_F(OfflineTasksScreenTest, ShownWhileTheCacheOpensItFillsOnceOpen) {
    cache(Json::parse(R"([{"title": "From disk", "scheduledDate": "2026-03-01"}])"));
    // init is called again on a cache that already has data, so it is still opening when the
    // screen is built just below.
    auto reopening = OfflineCache::init();
    ASSERT_TRUE(OfflineCache::isOpening());
    OfflineTasksScreen screen;
    // The screen gets no cards until this reopen ends, and waitUntil then allows time for the
    // screen to fill from the opened cache.
    await(std::move(reopening));
    ASSERT_TRUE(waitUntil([&] { return cards(screen, "todayList").size() == 1; }));
    EXPECT_EQ(text(cards(screen, "todayList").first(), "taskTitle"), QStringLiteral("From disk"));
}

} // namespace
