#pragma once

#include "core/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// Reading the service's task, calendar event and settings records.
//
// Records stay generic JSON exactly as received; these helpers only look into them.
// A field is absent when its key is missing or its value is null. Several task fields
// come under a camel-case key and a snake-case alternate: the alternate is read only
// when the camel-case key is absent (a camel-case value of the wrong type does not fall
// back). A record that is not an object has no fields.
//
// The typed accessors never throw: a value of another JSON type gives "no value", so a
// malformed record never stops the caller or costs it the other records.
namespace records {

// A field's key and, for the task fields that have one, its snake-case alternate.
struct Key {
    constexpr Key(const char* key, const char* alternateKey = nullptr)
        : name(key)
        , alternate(alternateKey) {}
    const char* name;
    const char* alternate;
};

namespace keys {
// Every record
inline constexpr Key id{"id"};
inline constexpr Key title{"title"};
// Task
inline constexpr Key status{"status"};
inline constexpr Key startTime{"startTime", "start_time"};
inline constexpr Key scheduledDate{"scheduledDate", "scheduled_date"};
inline constexpr Key scheduledSlots{"scheduledSlots", "scheduled_slots"};
inline constexpr Key durationMin{"durationMin", "duration"};
inline constexpr Key importance{"importance"};
inline constexpr Key projectId{"projectId", "project_id"};
// Calendar event
inline constexpr Key startDatetime{"start_datetime"};
// Settings, project, interface preferences
inline constexpr Key projects{"projects"};
inline constexpr Key uiPreferences{"uiPreferences"};
inline constexpr Key color{"color"};
inline constexpr Key theme{"theme"};
inline constexpr Key onboardingDismissed{"onboardingDismissed"};
inline constexpr Key onboardingV2CompletedAt{"onboardingV2CompletedAt"};
// Tasks and events responses
inline constexpr Key tasks{"tasks"};
inline constexpr Key settings{"settings"};
inline constexpr Key events{"events"};
} // namespace keys

// The field's value, or nullptr when it is absent.
const Json* field(const Json& record, Key key);

// Typed reads: the value when it has the JSON type named, else none.
std::optional<QString> text(const Json& record, Key key);
std::optional<qint64> integer(const Json& record, Key key); // integral JSON numbers only
std::optional<bool> boolean(const Json& record, Key key);
const Json* object(const Json& record, Key key); // nullptr unless a JSON object
const Json* list(const Json& record, Key key);   // nullptr unless a JSON list

// The value in text form: a text as itself, a number as its digits, anything else as
// compact JSON. Used for identifiers ("id" is a number or a text) and event titles.
std::optional<QString> textForm(const Json& record, Key key);

// A task is open unless its "status" is exactly "done" or exactly "cancelled".
bool isOpen(const Json& task);

// Whether the task is planned on `day` ("yyyy-MM-dd"): either date key matches on its
// own, or one of its slots ("scheduledSlots", else "scheduled_slots"; a list of objects,
// or a text holding the JSON of one) has that "date". Broken slots text: not scheduled.
bool isScheduledFor(const Json& task, const QString& day);

// "H:M" with optional further ":"-pieces (seconds, ignored): 9:05, 09:05, 09:05:00.
// None when there are fewer than two pieces, a piece is not a decimal number, or the
// hour or minute is out of range.
std::optional<QTime> parseTimeOfDay(const QString& text);
// The time of day taken on the current local day.
std::optional<QDateTime> timeOfDayToday(const QString& text);

// An ISO 8601 date-time: "yyyy-MM-dd", optionally followed by "T" or a blank and HH,
// HH:mm or HH:mm:ss (with an optional fraction of seconds), then optionally "Z" or a
// signed offset (±HH, ±HH:mm, ±HHmm). With "Z" or an offset it is an absolute moment;
// without it is local time; a day alone is local midnight. None when malformed.
std::optional<QDateTime> parseDateTime(const QString& text);

// The client's own timestamp form: local time "yyyy-MM-ddTHH:mm:ss.zzz", followed by
// `microseconds` (the part below the millisecond, 0..999) as three more digits only
// when not zero; a moment in UTC is written in UTC with "Z" appended.
QString timestamp(const QDateTime& moment, int microseconds = 0);

// The day text of a date ("yyyy-MM-dd"), and the client's today from Clock::now().
QString dayText(const QDate& date);
QString today();

} // namespace records
