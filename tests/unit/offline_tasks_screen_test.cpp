// The offline task list as the user sees it, filled from a real (temporary) cache.

#include "core/clock.h"
#include "screens/offline_tasks_screen.h"
#include "services/offline_cache.h"
#include "support/await.h"
#include "support/test_http_server.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace testing_support;

namespace {

struct HomeOverride : EnvOverride {
    explicit HomeOverride(const QString& home) : EnvOverride("HOME", home) {}
};

QColor rgba(QRgb value) {
    return QColor::fromRgba(value);
}

class OfflineTasksScreenTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    HomeOverride homeOverride{home.path()};
    FakePlatform platform;

    void SetUp() override {
        Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        await(OfflineCache::init());
    }
    void TearDown() override { Clock::reset(); }

    void cache(const Json& tasks, std::optional<Json> settings = std::nullopt) {
        await(OfflineCache::cacheTasks(tasks));
        if (settings)
            await(OfflineCache::cacheSettings(*settings));
    }

    static QList<QWidget*> cards(const OfflineTasksScreen& screen, const char* list) {
        auto* container = screen.findChild<QWidget*>(QLatin1String(list));
        EXPECT_NE(container, nullptr);
        return container
                   ? container->findChildren<QWidget*>(QStringLiteral("taskCard"), Qt::FindDirectChildrenOnly)
                   : QList<QWidget*>();
    }
    static QString text(const QWidget* parent, const char* name) {
        auto* l = parent->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }
    static QStringList emptyStates(const OfflineTasksScreen& screen) {
        QStringList out;
        for (auto* l : screen.findChildren<QLabel*>(QStringLiteral("emptyStateText")))
            out << l->text();
        return out;
    }
    static QColor shownColor(QLabel* label) {
        label->ensurePolished();
        return label->palette().color(QPalette::WindowText);
    }
};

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
        std::unique_ptr<QWidget> card(screen._buildTaskCard(Json::parse(c.task)));
        auto* status = card->findChild<QLabel*>(QStringLiteral("statusBadge"));
        EXPECT_EQ(status->text(), QString::fromLatin1(c.status));
        EXPECT_EQ(shownColor(status), rgba(c.statusColor));
        EXPECT_EQ(text(card.get(), "taskDuration"), QString::fromLatin1(c.duration));
        EXPECT_EQ(text(card.get(), "taskStartTime"), QString::fromLatin1(c.start));
        EXPECT_EQ(text(card.get(), "importanceBadge"), QString::fromLatin1(c.importance));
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
    EXPECT_NEAR(OfflineTasksScreen::_parseColor(QStringLiteral("8010B981")).alphaF(), 0.5, 0.01);
}

TEST_F(OfflineTasksScreenTest, ProjectColourComesFromSettingsElseTheFixedTable) {
    struct Case {
        std::optional<QString> projectId;
        QRgb withoutSettings;
        QRgb withSettings;
    };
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
    EXPECT_EQ(card->property("stripeColor").value<QColor>().rgba(), 0xFF112233u);
}

TEST_F(OfflineTasksScreenTest, WrongTypedFieldsAreDrawnWithDefaultsAndOthersStay) {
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
    cache(Json::parse(R"([{"title": "Later", "scheduledDate": "2026-03-01"}])"));
    EXPECT_TRUE(cards(screen, "todayList").isEmpty()); // the screen does not watch the cache

    QTest::mouseClick(screen.findChild<QToolButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
    const auto today = cards(screen, "todayList");
    ASSERT_EQ(today.size(), 1);
    EXPECT_EQ(text(today[0], "taskTitle"), QStringLiteral("Later"));
    EXPECT_EQ(text(&screen, "pendingBadge"), QStringLiteral("1"));
}

} // namespace
