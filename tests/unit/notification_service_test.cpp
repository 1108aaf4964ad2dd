// Reminders over a real (temporary) offline cache with a moving clock and fake
// notification facilities, in several local time zones.

#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "platform/desktop_notifier.h"
#include "platform/scheduled_notifier.h"
#include "services/notification_service.h"
#include "services/offline_cache.h"
#include "services/records.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <memory>
#include <optional>

using namespace testing_support;

namespace {

struct Toast {
    QString title;
    QString body;
    bool operator==(const Toast&) const = default;
};

void PrintTo(const Toast& t, std::ostream* os) {
    *os << "{" << t.title.toStdString() << " | " << t.body.toStdString() << "}";
}

class FakeDesktopNotifier final : public DesktopNotifier {
public:
    QList<Toast> shown; // every attempt, failed ones included
    bool failSetUp = false;
    bool failShows = false;
    std::chrono::milliseconds delay{0};
    int setUps = 0;

    QCoro::Task<> setUp() override {
        ++setUps;
        if (failSetUp)
            throw VarnoError(VarnoError::Kind::Connection, "no notification service");
        co_return;
    }
    QCoro::Task<> show(QString title, QString body) override {
        shown.append({title, body});
        if (delay.count() > 0)
            co_await async::sleep(delay);
        if (failShows)
            throw VarnoError(VarnoError::Kind::Connection, "not shown");
    }
};

class FakeScheduledNotifier final : public ScheduledNotifier {
public:
    QList<ScheduledNotification> scheduled;
    int refuseFirst = 0;
    int attempts = 0;

    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> schedule(ScheduledNotification n) override {
        if (attempts++ < refuseFirst)
            throw VarnoError(VarnoError::Kind::Channel, "refused");
        scheduled.append(n);
        co_return;
    }
};

struct HomeOverride : EnvOverride {
    explicit HomeOverride(const QString& home)
        : EnvOverride("HOME", home) {}
};

// The process's local time zone for the life of a scope.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
        : m_saved(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope() {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    QByteArray m_saved;
    bool m_had;
};

struct Zone {
    const char* name;
    int offsetOnMarchFirst; // seconds east of UTC on 2026-03-01
};

void PrintTo(const Zone& z, std::ostream* os) {
    *os << z.name;
}

const QDate day1(2026, 3, 1);

Json task(Json fields) {
    if (!fields.contains("scheduledDate"))
        fields["scheduledDate"] = "2026-03-01";
    return fields;
}

class ReminderTestBase : public ::testing::Test {
protected:
    QTemporaryDir home;
    HomeOverride homeOverride{home.path()};
    FakePlatform platform;
    FakeDesktopNotifier notifier;
    FakeScheduledNotifier scheduled;
    std::unique_ptr<NotificationService> service;

    void SetUp() override {
        Platform::instance().desktopNotifier = &notifier;
        Platform::instance().scheduledNotifier = &scheduled;
        Clock::setNow(QDateTime(day1, QTime(6, 0)));
        await(OfflineCache::init());
    }
    void TearDown() override {
        service.reset();
        Clock::reset();
    }

    static void at(const QDate& day, const QTime& time) {
        Clock::setNow(QDateTime(day, time, Qt::LocalTime));
    }
    static void at(const QTime& time) { at(day1, time); }
    static void atUtc(const QTime& time) { Clock::setNow(QDateTime(day1, time, Qt::UTC)); }

    void cacheTasks(Json tasks) { await(OfflineCache::cacheTasks(std::move(tasks))); }
    void cacheEvents(Json events) { await(OfflineCache::cacheEvents(std::move(events))); }

    // A fresh service after init(), which already runs one pass at the current time.
    NotificationService& start() {
        service = std::make_unique<NotificationService>();
        await(service->init());
        return *service;
    }
    void pass() {
        await(service->scheduleTaskReminders());
        await(service->scheduleEventReminders());
    }
    QTimer* ticker() const { return service->findChild<QTimer*>(QStringLiteral("desktopTicker")); }
};

class ReminderTest : public ReminderTestBase, public ::testing::WithParamInterface<Zone> {
protected:
    ZoneScope zone{GetParam().name};

    void SetUp() override {
        // Qt must see the zone, or the other zones test nothing.
        ASSERT_EQ(QDateTime(day1, QTime(12, 0), Qt::UTC).toLocalTime().offsetFromUtc(),
                  GetParam().offsetOnMarchFirst);
        ReminderTestBase::SetUp();
    }
};

const Json tenOClock = task({{"id", 1}, {"title", "Write report"}, {"startTime", "10:00"}});
const Toast tenOClockToast{QStringLiteral("Tache a venir"), QStringLiteral("Write report dans 5 min")};

TEST_P(ReminderTest, TaskIsRemindedFromItsMomentForNinetySeconds) {
    struct Case {
        QTime now;
        bool reminded;
    };
    const Case cases[] = {
        {QTime(9, 54, 59), false},
        {QTime(9, 55, 0), false}, // the moment itself is not yet strictly
                                  // before now
        {QTime(9, 55, 0, 1), true},
        {QTime(9, 55, 45), true},
        {QTime(9, 56, 30), true},
        {QTime(9, 56, 30, 1), false}, // missed: never shown
        {QTime(10, 0), false},
    };
    cacheTasks(Json::array({tenOClock}));
    for (const Case& c : cases) {
        notifier.shown.clear();
        at(c.now);
        start();
        pass();
        EXPECT_EQ(notifier.shown, c.reminded ? QList<Toast>{tenOClockToast} : QList<Toast>{})
            << c.now.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
    }
}

TEST_P(ReminderTest, EachReminderOncePerProcessAndDayEvenWithManyPasses) {
    // Planned on two days through its two date keys.
    cacheTasks(Json::array({task(
        {{"id", 1}, {"title", "Write report"}, {"startTime", "10:00"}, {"scheduled_date", "2026-03-02"}})}));
    at(QTime(9, 55, 10));
    start();
    for (const QTime& t : {QTime(9, 55, 20), QTime(9, 55, 55), QTime(9, 56, 25)}) {
        at(t);
        pass();
    }
    EXPECT_EQ(notifier.shown.size(), 1);

    at(day1.addDays(1), QTime(9, 55, 30));
    pass();
    pass();
    EXPECT_EQ(notifier.shown.size(), 2);
}

TEST_P(ReminderTest, WhichTasksGetAReminderAndItsText) {
    struct Case {
        const char* what;
        Json record;
        QTime now;
        std::optional<QString> body;
    };
    const QTime due(9, 55, 30);
    const Case cases[] = {
        {"open, camel-case start", task({{"title", "A"}, {"startTime", "10:00"}}), due,
         QStringLiteral("A dans 5 min")},
        {"snake-case start", task({{"title", "A"}, {"start_time", "10:00"}}), due,
         QStringLiteral("A dans 5 min")},
        {"seconds ignored", task({{"title", "A"}, {"startTime", "10:00:45"}}), due,
         QStringLiteral("A dans 5 min")},
        {"in progress", task({{"title", "A"}, {"status", "progress"}, {"startTime", "10:00"}}), due,
         QStringLiteral("A dans 5 min")},
        {"9:5 is 09:05", task({{"title", "B"}, {"startTime", "9:5"}}), QTime(9, 0, 30),
         QStringLiteral("B dans 5 min")},
        {"numeric title", task({{"title", 42}, {"startTime", "10:00"}}), due,
         QStringLiteral("42 dans 5 min")},
        {"no title", task({{"startTime", "10:00"}}), due, QStringLiteral("dans 5 min")},
        {"done", task({{"title", "A"}, {"status", "done"}, {"startTime", "10:00"}}), due, std::nullopt},
        {"cancelled", task({{"title", "A"}, {"status", "cancelled"}, {"startTime", "10:00"}}), due,
         std::nullopt},
        {"no start", task({{"title", "A"}}), due, std::nullopt},
        {"null start", task({{"title", "A"}, {"startTime", nullptr}}), due, std::nullopt},
        {"one piece", task({{"title", "A"}, {"startTime", "10"}}), due, std::nullopt},
        {"minute not a number", task({{"title", "A"}, {"startTime", "10:xx"}}), due, std::nullopt},
        {"hour out of range", task({{"title", "A"}, {"startTime", "34:00"}}), due, std::nullopt},
        {"numeric start", task({{"title", "A"}, {"startTime", 1000}}), due, std::nullopt},
        {"planned another day",
         task({{"title", "A"}, {"startTime", "10:00"}, {"scheduledDate", "2026-02-28"}}), due, std::nullopt},
    };
    for (const Case& c : cases) {
        notifier.shown.clear();
        cacheTasks(Json::array({c.record}));
        at(c.now);
        start();
        pass();
        const QList<Toast> expected =
            c.body ? QList<Toast>{{QStringLiteral("Tache a venir"), *c.body}} : QList<Toast>{};
        EXPECT_EQ(notifier.shown, expected) << c.what;
    }
}

TEST_P(ReminderTest, EventAtTenUtcIsRemindedJustAfterTenToTenUtcInEveryZone) {
    cacheEvents(
        Json::array({{{"id", 9}, {"title", "Stand-up"}, {"start_datetime", "2026-03-01T10:00:00Z"}}}));
    const Toast expected{QStringLiteral("Evenement a venir"), QStringLiteral("Stand-up dans 10 min")};
    struct Case {
        QTime utc;
        bool reminded;
    };
    for (const Case& c : {Case{QTime(9, 50, 0), false}, Case{QTime(9, 50, 1), true},
                          Case{QTime(9, 51, 30), true}, Case{QTime(9, 51, 31), false}}) {
        notifier.shown.clear();
        atUtc(c.utc);
        start();
        pass();
        EXPECT_EQ(notifier.shown, c.reminded ? QList<Toast>{expected} : QList<Toast>{})
            << c.utc.toString().toStdString();
    }
}

TEST_P(ReminderTest, EventKeyIsItsIdAndItsMomentHoweverTheStartIsWritten) {
    cacheEvents(Json::array({
        {{"id", 9}, {"title", "Zulu"}, {"start_datetime", "2026-03-01T10:00:00Z"}},
        {{"id", 9}, {"title", "Offset"}, {"start_datetime", "2026-03-01T11:00:00+01:00"}},
        {{"id", "9"}, {"title", "Text id"}, {"start_datetime", "2026-03-01T10:00:00.000Z"}},
        {{"id", 10}, {"title", "Other id"}, {"start_datetime", "2026-03-01T10:00:00Z"}},
        {{"id", 11}, {"title", "No start"}},
        {{"id", 12}, {"title", "Broken"}, {"start_datetime", "tomorrow at ten"}},
        7,
    }));
    atUtc(QTime(9, 50, 30));
    start();
    pass();
    ASSERT_EQ(notifier.shown.size(), 2);
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("Zulu dans 10 min"));
    EXPECT_EQ(notifier.shown[1].body, QStringLiteral("Other id dans 10 min"));
}

TEST_P(ReminderTest, EventWithoutZoneIsLocalTime) {
    cacheEvents(Json::array({{{"id", 3}, {"title", "Local"}, {"start_datetime", "2026-03-01 10:00"}}}));
    at(QTime(9, 50, 30));
    start();
    pass();
    EXPECT_EQ(notifier.shown,
              (QList<Toast>{{QStringLiteral("Evenement a venir"), QStringLiteral("Local dans 10 min")}}));
}

TEST_P(ReminderTest, TasksWithoutIdOnOneDayShareOneReminder) {
    cacheTasks(Json::array({task({{"title", "First"}, {"startTime", "10:00"}}),
                            task({{"id", nullptr}, {"title", "Second"}, {"startTime", "10:00"}}),
                            task({{"id", 5}, {"title", "Third"}, {"startTime", "10:00"}})}));
    at(QTime(9, 55, 30));
    start();
    pass();
    ASSERT_EQ(notifier.shown.size(), 2);
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("First dans 5 min"));
    EXPECT_EQ(notifier.shown[1].body, QStringLiteral("Third dans 5 min"));
}

TEST_P(ReminderTest, LeadTimesComeFromThePreferences) {
    struct Case {
        QVariant task;
        QVariant event;
        int taskLead;
        int eventLead;
    };
    const Case cases[] = {
        {QVariant(), QVariant(), 5, 10},
        {15, 30, 15, 30},
        {QStringLiteral("15"), QStringLiteral("0"), 15, 0}, // what an ini store gives back
        {QStringLiteral("soon"), -5, 5, 10},
    };
    for (const Case& c : cases) {
        notifier.shown.clear();
        platform.preferences.values.clear();
        if (c.task.isValid())
            platform.preferences.values.insert(QStringLiteral("notif_task_before"), c.task);
        if (c.event.isValid())
            platform.preferences.values.insert(QStringLiteral("notif_event_before"), c.event);
        cacheTasks(Json::array({task({{"id", 1}, {"title", "T"}, {"startTime", "12:00"}})}));
        const QDateTime noon(day1, QTime(12, 0), Qt::LocalTime);
        cacheEvents(
            Json::array({{{"id", 2}, {"title", "E"}, {"start_datetime", toStd(records::timestamp(noon))}}}));

        Clock::setNow(noon.addSecs(-c.taskLead * 60 + 20));
        start();
        Clock::setNow(noon.addSecs(-c.eventLead * 60 + 40));
        pass();
        const QList<Toast> expected{
            {QStringLiteral("Tache a venir"), QStringLiteral("T dans %1 min").arg(c.taskLead)},
            {QStringLiteral("Evenement a venir"), QStringLiteral("E dans %1 min").arg(c.eventLead)}};
        EXPECT_EQ(notifier.shown, expected) << c.taskLead << "/" << c.eventLead;
    }
}

TEST_P(ReminderTest, DisabledRemindersRaiseAndScheduleNothing) {
    cacheTasks(Json::array({tenOClock}));
    cacheEvents(Json::array({{{"id", 9}, {"title", "E"}, {"start_datetime", "2026-03-01T10:05:00"}}}));
    for (const QVariant& off : {QVariant(false), QVariant(QStringLiteral("false"))}) {
        platform.preferences.values.insert(QStringLiteral("notif_enabled"), off);
        for (const bool toasts : {true, false}) {
            notifier.failSetUp = !toasts;
            at(QTime(9, 55, 30));
            start();
            pass();
            at(QTime(9, 0));
            pass();
            EXPECT_TRUE(notifier.shown.isEmpty());
            EXPECT_TRUE(scheduled.scheduled.isEmpty());
            EXPECT_EQ(scheduled.attempts, 0);
        }
    }
}

TEST_P(ReminderTest, InitSetsUpOnceStartsTheTickerAndPassesAtOnce) {
    cacheTasks(Json::array({tenOClock}));
    at(QTime(9, 55, 30));
    NotificationService& s = start();
    EXPECT_EQ(notifier.shown, QList<Toast>{tenOClockToast}); // without any schedule call
    await(s.init());
    EXPECT_EQ(notifier.setUps, 1);

    QTimer* timer = ticker();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 45000);
    EXPECT_EQ(s.findChildren<QTimer*>().size(), 1);

    // Each firing is one pass.
    cacheTasks(Json::array({tenOClock, task({{"id", 2}, {"title", "Later"}, {"startTime", "10:30"}})}));
    at(QTime(10, 25, 10));
    QMetaObject::invokeMethod(timer, "timeout");
    ASSERT_EQ(notifier.shown.size(), 2);
    EXPECT_EQ(notifier.shown[1].body, QStringLiteral("Later dans 5 min"));
    pass();
    EXPECT_EQ(s.findChildren<QTimer*>().size(), 1);
}

TEST_P(ReminderTest, OverlappingPassesRaiseAReminderOnceAndAFailedOneIsNotRetried) {
    cacheTasks(Json::array({tenOClock}));
    at(QTime(9, 0));
    NotificationService& s = start();
    notifier.delay = std::chrono::milliseconds(50);
    notifier.failShows = true;
    at(QTime(9, 55, 30));
    // The ticker's pass and a schedule call both running while the toast is shown.
    auto first = s.scheduleTaskReminders();
    auto second = s.scheduleEventReminders();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(notifier.shown.size(), 1);

    notifier.failShows = false;
    at(QTime(9, 56));
    pass();
    EXPECT_EQ(notifier.shown.size(), 1);
}

TEST_P(ReminderTest, ABrokenRecordSkipsOnlyItself) {
    cacheTasks(Json::array({task({{"id", 1}, {"title", "Bad"}, {"startTime", Json::object()}}),
                            task({{"id", 2}, {"title", "Bad too"}, {"startTime", "a:b:c"}}), tenOClock}));
    cacheEvents(Json::array({"not a record",
                             {{"id", 3}, {"start_datetime", 20260301}},
                             {{"id", 4}, {"title", "Fine"}, {"start_datetime", "2026-03-01T10:05:00"}}}));
    at(QTime(9, 55, 30));
    start();
    pass();
    EXPECT_EQ(notifier.shown,
              (QList<Toast>{tenOClockToast,
                            {QStringLiteral("Evenement a venir"), QStringLiteral("Fine dans 10 min")}}));
}

TEST_P(ReminderTest, WithoutDesktopNotificationsRemindersAreScheduledAhead) {
    notifier.failSetUp = true;
    cacheTasks(Json::array({task({{"id", "t-7"}, {"title", "Report"}, {"startTime", "10:00"}}),
                            task({{"id", 8}, {"title", "Past"}, {"startTime", "9:04"}}),
                            task({{"id", 9}, {"title", "Done"}, {"status", "done"}, {"startTime", "11:00"}}),
                            task({{"id", 10}, {"title", "Noon"}, {"startTime", "12:00"}})}));
    const QDateTime now(day1, QTime(9, 0), Qt::LocalTime);
    auto inUtc = [&](qint64 secs) {
        return toStd(records::timestamp(now.addSecs(secs).toUTC()));
    };
    cacheEvents(Json::array({
        {{"id", 20}, {"title", "Soon"}, {"start_datetime", inUtc(30 * 60)}},
        {{"id", 21}, {"title", "Tomorrow early"}, {"start_datetime", inUtc(23 * 3600 + 59 * 60)}},
        {{"id", 22}, {"title", "A day away"}, {"start_datetime", inUtc(24 * 3600)}},
        {{"id", 23}, {"title", "Started"}, {"start_datetime", inUtc(-60)}},
    }));
    Clock::setNow(now);
    NotificationService& s = start();
    EXPECT_EQ(ticker(), nullptr);
    EXPECT_TRUE(notifier.shown.isEmpty());

    scheduled.refuseFirst = 1; // "Report": a refusal is ignored and the rest go on
    await(s.scheduleTaskReminders());
    ASSERT_EQ(scheduled.scheduled.size(), 1);
    const ScheduledNotification& noon = scheduled.scheduled[0];
    EXPECT_EQ(noon.payload, QStringLiteral("task:10"));
    EXPECT_EQ(noon.at, QDateTime(day1, QTime(11, 55), Qt::LocalTime));
    EXPECT_EQ(noon.at.timeSpec(), Qt::UTC);

    scheduled.refuseFirst = 0;
    scheduled.attempts = 0;
    scheduled.scheduled.clear();
    await(s.scheduleTaskReminders());
    ASSERT_EQ(scheduled.scheduled.size(), 2);
    const ScheduledNotification& report = scheduled.scheduled[0];
    EXPECT_EQ(report.title, QStringLiteral("Tache a venir"));
    EXPECT_EQ(report.body, QStringLiteral("Report dans 5 min"));
    EXPECT_EQ(report.expandedTitle, QStringLiteral("Tache dans 5 min"));
    EXPECT_EQ(report.expandedBody, QStringLiteral("Report commence a 10:00"));
    EXPECT_EQ(report.payload, QStringLiteral("task:t-7"));
    EXPECT_EQ(report.at, QDateTime(day1, QTime(9, 55), Qt::LocalTime));
    EXPECT_GE(report.id, 0);
    EXPECT_LT(report.id, 100000);
    EXPECT_NE(report.id, scheduled.scheduled[1].id);

    scheduled.scheduled.clear();
    await(s.scheduleEventReminders());
    ASSERT_EQ(scheduled.scheduled.size(), 2);
    EXPECT_EQ(scheduled.scheduled[0].payload, QStringLiteral("event:20"));
    EXPECT_EQ(scheduled.scheduled[0].title, QStringLiteral("Evenement a venir"));
    EXPECT_EQ(scheduled.scheduled[0].body, QStringLiteral("Soon dans 10 min"));
    EXPECT_EQ(scheduled.scheduled[0].expandedTitle, QStringLiteral("Evenement dans 10 min"));
    EXPECT_EQ(scheduled.scheduled[0].expandedBody, QStringLiteral("Soon"));
    EXPECT_EQ(scheduled.scheduled[0].at, now.addSecs(20 * 60));
    EXPECT_EQ(scheduled.scheduled[1].payload, QStringLiteral("event:21"));
    EXPECT_TRUE(notifier.shown.isEmpty());
}

TEST_P(ReminderTest, HistoryIsCutToItsFirstFifty) {
    const QString key = QStringLiteral("notification_history");
    QStringList sixty;
    for (int i = 0; i < 60; ++i)
        sixty << QStringLiteral("entry-%1").arg(i);
    NotificationService s;

    platform.preferences.values.insert(key, sixty);
    await(s.cleanupExpired());
    EXPECT_EQ(platform.preferences.values.value(key).toStringList(), sixty.mid(0, 50));

    // Fifty or none: nothing is written.
    platform.preferences.failWrites = true;
    EXPECT_NO_THROW(await(s.cleanupExpired()));
    platform.preferences.values.remove(key);
    EXPECT_NO_THROW(await(s.cleanupExpired()));
    EXPECT_FALSE(platform.preferences.values.contains(key));
}

INSTANTIATE_TEST_SUITE_P(Zones, ReminderTest,
                         ::testing::Values(Zone{"UTC", 0}, Zone{"America/New_York", -5 * 3600},
                                           Zone{"Asia/Kolkata", 5 * 3600 + 1800},
                                           Zone{"Pacific/Chatham", 13 * 3600 + 45 * 60}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '/')
                                     c = '_';
                             return name;
                         });

class DaylightSavingTest : public ReminderTestBase {
protected:
    ZoneScope zone{"Europe/Paris"};
};

TEST_F(DaylightSavingTest, StartInTheSpringGapGivesNoReminder) {
    // 29 March 2026: Paris clocks go from 02:00 to 03:00.
    const QDate change(2026, 3, 29);
    cacheTasks(Json::array(
        {task({{"id", 1}, {"title", "Gap"}, {"startTime", "2:30"}, {"scheduledDate", "2026-03-29"}}),
         task({{"id", 2}, {"title", "After"}, {"startTime", "3:30"}, {"scheduledDate", "2026-03-29"}})}));
    at(change, QTime(3, 25, 30));
    start();
    pass();
    EXPECT_EQ(notifier.shown,
              (QList<Toast>{{QStringLiteral("Tache a venir"), QStringLiteral("After dans 5 min")}}));
}

} // namespace
