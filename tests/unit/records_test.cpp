// Reading task, event and settings records: field lookup, today's tasks, times.

#include "core/clock.h"
#include "services/records.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Local time is Paris (UTC+1 on 2026-03-01), so local and UTC readings differ.
[[maybe_unused]] const bool parisTime = [] {
    qputenv("TZ", "Europe/Paris");
    // tzset makes the C library read TZ again; without it the process could keep the zone it read
    // at startup. The lambda runs during static initialisation, so before any test.
    tzset();
    return true;
}();

Json parse(const char* text) {
    return Json::parse(text);
}

TEST(RecordsTest, ScheduledForTodayByEitherDateKeyOrBySlots) {
    struct Case {
        const char* name;
        const char* task;
        const char* day;
        bool expected;
    };
    // A task is today's if either date key equals the day exactly, or if any slot object carries
    // that date. Slots may be an array or JSON text of an array, and entries that are not objects
    // are skipped. A null camel-case key falls back to snake case, but a present one, even empty,
    // hides it. Status plays no part.
    const Case cases[] = {
        {"camel date", R"({"scheduledDate":"2026-03-01"})", "2026-03-01", true},
        {"snake date", R"({"scheduled_date":"2026-03-01"})", "2026-03-01", true},
        {"both keys, camel day", R"({"scheduledDate":"2026-03-01","scheduled_date":"2026-03-02"})",
         "2026-03-01", true},
        {"both keys, snake day", R"({"scheduledDate":"2026-03-01","scheduled_date":"2026-03-02"})",
         "2026-03-02", true},
        {"date-time is not a day", R"({"scheduledDate":"2026-03-01T00:00:00"})", "2026-03-01", false},
        {"other day", R"({"scheduledDate":"2026-03-02"})", "2026-03-01", false},
        {"slot list", R"({"scheduledSlots":[{"date":"2026-02-28"},{"date":"2026-03-01"}]})", "2026-03-01",
         true},
        {"slot list, other days", R"({"scheduledSlots":[{"date":"2026-02-28"}]})", "2026-03-01", false},
        {"slot list, non-objects skipped",
         R"({"scheduledSlots":[5,"2026-03-01",null,{"date":"2026-03-01"}]})", "2026-03-01", true},
        {"slots as JSON text", R"({"scheduledSlots":"[{\"date\":\"2026-03-01\"}]"})", "2026-03-01", true},
        {"slots as broken text", R"({"scheduledSlots":"[{\"date\":\"2026-03-01\""})", "2026-03-01", false},
        {"slots text not a list", R"({"scheduledSlots":"{\"date\":\"2026-03-01\"}"})", "2026-03-01", false},
        {"null camel slots fall back to snake",
         R"({"scheduledSlots":null,"scheduled_slots":[{"date":"2026-03-01"}]})", "2026-03-01", true},
        {"present camel slots hide snake",
         R"({"scheduledSlots":[],"scheduled_slots":[{"date":"2026-03-01"}]})", "2026-03-01", false},
        {"slots an object", R"({"scheduledSlots":{"date":"2026-03-01"}})", "2026-03-01", false},
        {"slots a number", R"({"scheduledSlots":7})", "2026-03-01", false},
        {"numeric date", R"({"scheduledDate":20260301})", "2026-03-01", false},
        {"done still scheduled", R"({"status":"done","scheduledDate":"2026-03-01"})", "2026-03-01", true},
        {"not an object", R"("2026-03-01")", "2026-03-01", false},
    };
    // The case name is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(records::isScheduledFor(parse(c.task), QString::fromLatin1(c.day)), c.expected) << c.name;
}

TEST(RecordsTest, FieldLookupPrefersCamelCaseAndFallsBackOnlyWhenAbsent) {
    // A null camel-case value counts as absent, so startTime falls back to start_time. durationMin
    // 45 is present and wins over duration 10.
    const Json task = parse(R"({"startTime":null,"start_time":"09:05","durationMin":45,"duration":10,
                               "projectId":7,"project_id":"home"})");
    EXPECT_EQ(records::text(task, records::keys::startTime), QStringLiteral("09:05"));
    EXPECT_EQ(records::integer(task, records::keys::durationMin), 45);
    // A camel-case value of the wrong type is no value; it does not reveal the alternate.
    EXPECT_EQ(records::text(task, records::keys::projectId), std::nullopt);
    EXPECT_EQ(records::integer(parse(R"({"duration":20})"), records::keys::durationMin), 20);
    EXPECT_EQ(records::integer(parse("{}"), records::keys::durationMin), std::nullopt);
    // A record that is not an object has no fields, so the lookup gives nullptr instead of
    // failing.
    EXPECT_EQ(records::field(parse("[1,2]"), records::keys::id), nullptr);
    EXPECT_EQ(records::field(parse("null"), records::keys::id), nullptr);
}

TEST(RecordsTest, TypedReadsGiveNoValueForOtherJsonTypes) {
    // No conversions are made: the string "5" is not an integer, 30.5 is not an integer, 2^64−1
    // does not fit, "true" is not a boolean, an array is not an object, and an object is not a
    // list.
    const Json r = parse(R"({"title":12,"importance":"5","durationMin":30.5,"big":18446744073709551615,
                            "flag":"true","uiPreferences":[],"projects":{},"id":42,"name":"x"})");
    EXPECT_EQ(records::text(r, records::keys::title), std::nullopt);
    EXPECT_EQ(records::integer(r, records::keys::importance), std::nullopt);
    EXPECT_EQ(records::integer(r, records::keys::durationMin), std::nullopt);
    EXPECT_EQ(records::integer(r, records::Key("big")), std::nullopt);
    EXPECT_EQ(records::boolean(r, records::Key("flag")), std::nullopt);
    EXPECT_EQ(records::object(r, records::keys::uiPreferences), nullptr);
    EXPECT_EQ(records::list(r, records::keys::projects), nullptr);

    // Identifiers and event titles are used in their text form.
    EXPECT_EQ(records::textForm(r, records::keys::id), QStringLiteral("42"));
    // Numbers are turned into their decimal text, strings are kept as written, and only an absent
    // key gives no value.
    EXPECT_EQ(records::textForm(r, records::keys::title), QStringLiteral("12"));
    EXPECT_EQ(records::textForm(r, records::Key("name")), QStringLiteral("x"));
    EXPECT_EQ(records::textForm(r, records::Key("missing")), std::nullopt);
}

TEST(RecordsTest, OnlyDoneAndCancelledAreClosed) {
    // Only the exact lowercase words done and cancelled close a task; "Done", a missing status,
    // null or a number all leave it open.
    const std::pair<const char*, bool> cases[] = {
        {R"({"status":"done"})", false}, {R"({"status":"cancelled"})", false},
        {R"({"status":"todo"})", true},  {R"({"status":"progress"})", true},
        {R"({"status":"Done"})", true},  {R"({})", true},
        {R"({"status":null})", true},    {R"({"status":3})", true},
    };
    for (const auto& [task, open] : cases)
        EXPECT_EQ(records::isOpen(parse(task)), open) << task;
}

TEST(RecordsTest, TimeOfDayReadsHourAndMinuteOnly) {
    // One or two hour digits, a colon and two minute digits are required; seconds and fractions
    // after them are dropped. Hour 24, minute 60, a sign, letters, a missing part or a leading
    // space are rejected.
    const std::pair<const char*, std::optional<QTime>> cases[] = {
        {"9:05", QTime(9, 5)},     {"09:05", QTime(9, 5)},
        {"09:05:00", QTime(9, 5)}, {"23:59:59.5", QTime(23, 59)},
        {"0:0", QTime(0, 0)},      {"9", std::nullopt},
        {"", std::nullopt},        {"9h05", std::nullopt},
        {"aa:05", std::nullopt},   {"9:", std::nullopt},
        {"-1:05", std::nullopt},   {"24:00", std::nullopt},
        {"12:60", std::nullopt},   {" 9:05", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(records::parseTimeOfDay(QString::fromLatin1(text)), expected) << text;

    // The time is put on the clock's local day even though 9:05 is already past at 23:00.
    Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(23, 0), Qt::LocalTime));
    EXPECT_EQ(records::timeOfDayToday(QStringLiteral("9:05")),
              QDateTime(QDate(2026, 3, 1), QTime(9, 5), Qt::LocalTime));
    Clock::reset();
}

TEST(RecordsTest, DateTimesWithAZoneAreMomentsAndWithoutAreLocalTime) {
    const auto utc = records::parseDateTime(QStringLiteral("2026-03-01T09:30:00Z"));
    const auto offset = records::parseDateTime(QStringLiteral("2026-03-01T10:30:00+01:00"));
    ASSERT_TRUE(utc && offset);
    EXPECT_EQ(utc->toMSecsSinceEpoch(), offset->toMSecsSinceEpoch());
    EXPECT_EQ(utc->toMSecsSinceEpoch(),
              QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch());

    struct Case {
        const char* text;
        QDateTime expected;
    };
    const QDate day(2026, 3, 1);
    // Without a zone the text is read as Paris time. A date alone is local midnight, so 23:00 UTC
    // the day before. A fraction is cut, not rounded, to milliseconds: .1256789 gives 125. Offsets
    // may be written ±HH or ±HHMM.
    const Case cases[] = {
        // Paris is UTC+1 on that day: a local 10:30 is 09:30 UTC.
        {"2026-03-01T10:30:00", QDateTime(day, QTime(9, 30), Qt::UTC)},
        {"2026-03-01 10:30", QDateTime(day, QTime(9, 30), Qt::UTC)},
        {"2026-03-01T10", QDateTime(day, QTime(9, 0), Qt::UTC)},
        {"2026-03-01", QDateTime(QDate(2026, 2, 28), QTime(23, 0), Qt::UTC)},
        {"2026-03-01T09:30:00.125Z", QDateTime(day, QTime(9, 30, 0, 125), Qt::UTC)},
        {"2026-03-01T09:30:00.1256789Z", QDateTime(day, QTime(9, 30, 0, 125), Qt::UTC)},
        {"2026-03-01T04:30:00-05", QDateTime(day, QTime(9, 30), Qt::UTC)},
        {"2026-03-01T15:00:00+0530", QDateTime(day, QTime(9, 30), Qt::UTC)},
    };
    for (const auto& c : cases) {
        const auto parsed = records::parseDateTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch()) << c.text;
    }

    // Each is rejected: an unpadded month, a day past the month's end, a one-digit hour, hour 25,
    // a one-digit offset, a space before Z, Z on a bare date, and minute 61.
    for (const char* bad :
         {"", "garbage", "2026-3-1", "2026-02-30", "2026-03-01T9:30", "2026-03-01T25:00",
          "2026-03-01T10:30:00+1", "2026-03-01T10:30:00 Z", "2026-03-01Z", "2026-03-01T10:61"})
        EXPECT_FALSE(records::parseDateTime(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(RecordsTest, TimestampIsLocalWithMillisecondsAndUtcGetsAZ) {
    // A local time is written with milliseconds and no zone suffix.
    const QDateTime local(QDate(2026, 3, 1), QTime(9, 30, 5, 120), Qt::LocalTime);
    EXPECT_EQ(records::timestamp(local), QStringLiteral("2026-03-01T09:30:05.120"));
    // The extra argument adds microseconds as three digits padded with zeros: 450 gives 120450,
    // and 7 gives 120007.
    EXPECT_EQ(records::timestamp(local, 450), QStringLiteral("2026-03-01T09:30:05.120450"));
    EXPECT_EQ(records::timestamp(local, 7), QStringLiteral("2026-03-01T09:30:05.120007"));

    // UTC times get a trailing Z.
    const QDateTime utc(QDate(2026, 3, 1), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(records::timestamp(utc), QStringLiteral("2026-03-01T23:30:00.000Z"));
    // Any other moment is written as the local wall clock: Paris, one hour ahead.
    EXPECT_EQ(records::timestamp(utc.toOffsetFromUtc(3600 * 9)), QStringLiteral("2026-03-02T00:30:00.000"));

    // What the client writes, it reads back as the same moment.
    EXPECT_EQ(records::parseDateTime(records::timestamp(local))->toMSecsSinceEpoch(),
              local.toMSecsSinceEpoch());
    // Reading back the UTC form gives the same moment, so the Z is honoured.
    EXPECT_EQ(records::parseDateTime(records::timestamp(utc))->toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
}

TEST(RecordsTest, TodayIsTheLocalCalendarDay) {
    // 23:30 UTC on 1 March is already 2 March in Paris.
    Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(23, 30), Qt::UTC));
    // today() converts the clock's moment to local time before taking the day.
    EXPECT_EQ(records::today(), QStringLiteral("2026-03-02"));
    Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(0, 5), Qt::LocalTime));
    EXPECT_EQ(records::today(), QStringLiteral("2026-03-01"));
    Clock::reset();
    // dayText pads the year to four digits, so 987 becomes 0987.
    EXPECT_EQ(records::dayText(QDate(987, 1, 9)), QStringLiteral("0987-01-09"));
}

} // namespace
