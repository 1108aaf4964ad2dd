/*
 * Reads typed values out of JSON records, tests which day a task is scheduled for, parses times of
 * day and ISO 8601 date-times, and writes timestamps and day texts. Every typed reader goes
 * through field(), which tries a key's name and then its alternate via present(), so a null value
 * counts the same as a missing one. parseDateTime splits the text with a forward-only Reader and
 * only then checks the ranges against Qt's date and time types. timeOfDayToday and today() take
 * the current moment from Clock::now() in local time.
 */
#include "services/records.h"

#include "core/clock.h"

#include <QStringList>

#include <cstdint>
#include <limits>

namespace records {

namespace {

// A null key, a record that is not an object, or a key holding JSON null all give nullptr.
const Json* present(const Json& record, const char* key) {
    if (!key || !record.is_object())
        return nullptr;
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Each slot's "date" must be a string equal byte for byte to the day; slots that are not objects,
// or have no string date, are skipped.
bool slotsMention(const Json& slots, const QString& day) {
    const std::string wanted = toStd(day);
    for (const Json& slot : slots) {
        const Json* date = present(slot, "date");
        if (date && date->is_string() && date->get_ref<const std::string&>() == wanted)
            return true;
    }
    return false;
}

// A decimal number made of digits only (no sign, no blanks).
std::optional<int> decimal(const QString& piece) {
    // Nine digits at most keeps toInt within int range, since 999999999 is below 2^31.
    if (piece.isEmpty() || piece.size() > 9)
        return std::nullopt;
    for (const QChar c : piece)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return piece.toInt();
}

// Zero-filled on the left to the width but never cut: padded(7, 2) gives "07", while padded(12345,
// 4) gives "12345".
QString padded(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

// A null under the name falls through to the alternate, just as a missing name does.
const Json* field(const Json& record, Key key) {
    if (const Json* value = present(record, key.name))
        return value;
    return present(record, key.alternate);
}

std::optional<QString> text(const Json& record, Key key) {
    const Json* value = field(record, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return fromStd(value->get_ref<const std::string&>());
}

// Unsigned values above the qint64 maximum, floating-point values such as 3.0, and any other type
// all give none.
std::optional<qint64> integer(const Json& record, Key key) {
    const Json* value = field(record, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(n);
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    return std::nullopt;
}

std::optional<bool> boolean(const Json& record, Key key) {
    const Json* value = field(record, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

const Json* object(const Json& record, Key key) {
    const Json* value = field(record, key);
    return value && value->is_object() ? value : nullptr;
}

const Json* list(const Json& record, Key key) {
    const Json* value = field(record, key);
    return value && value->is_array() ? value : nullptr;
}

// A string comes back without quotes; anything else comes back as compact JSON, so 42 gives "42"
// and true gives "true".
std::optional<QString> textForm(const Json& record, Key key) {
    const Json* value = field(record, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return fromStd(value->get_ref<const std::string&>());
    return fromStd(value->dump());
}

// A missing or non-string status counts as open; only the exact, case-sensitive "done" and
// "cancelled" close a task.
bool isOpen(const Json& task) {
    const auto status = text(task, keys::status);
    return !status || (*status != QStringLiteral("done") && *status != QStringLiteral("cancelled"));
}

bool isScheduledFor(const Json& task, const QString& day) {
    // The two date keys are each compared on their own, not as key and alternate; as the
    // stored bytes, since today's filter runs over every cached task.
    const std::string wanted = toStd(day);
    for (const char* key : {"scheduledDate", "scheduled_date"}) {
        const Json* date = present(task, key);
        if (date && date->is_string() && date->get_ref<const std::string&>() == wanted)
            return true;
    }

    // The slots may be a list, or a string holding a JSON list; text that cannot be parsed decodes
    // as discarded and gives false.
    const Json* slots = field(task, keys::scheduledSlots);
    if (!slots)
        return false;
    if (slots->is_array())
        return slotsMention(*slots, day);
    if (slots->is_string()) {
        const Json decoded = Json::parse(slots->get_ref<const std::string&>(), nullptr, false);
        return !decoded.is_discarded() && decoded.is_array() && slotsMention(decoded, day);
    }
    return false;
}

// Only the first two pieces are read, so "9:05:30" gives 09:05 and "9:5" also gives 09:05; "24:00"
// and "12" give none.
std::optional<QTime> parseTimeOfDay(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char(':'));
    if (pieces.size() < 2)
        return std::nullopt;
    const auto hour = decimal(pieces[0]);
    const auto minute = decimal(pieces[1]);
    if (!hour || !minute || *hour > 23 || *minute > 59)
        return std::nullopt;
    return QTime(*hour, *minute);
}

std::optional<QDateTime> timeOfDayToday(const QString& text) {
    const auto time = parseTimeOfDay(text);
    if (!time)
        return std::nullopt;
    return QDateTime(Clock::now().toLocalTime().date(), *time, Qt::LocalTime);
}

namespace {

// The pieces of an ISO 8601 date-time, read by hand: the reminders read thousands of them
// after every sync, and a regular expression costs several microseconds each.
struct DateTimeParts {
    // Parts the text leaves out stay zero, so a text with only an hour reads as minute 0 and
    // second 0.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool utc = false;
    bool offset = false;
    int offsetSign = 1, offsetHours = 0, offsetMinutes = 0;
};

class Reader {
public:
    // Only a reference to the text is kept, so the text must outlive the Reader; m_at only ever
    // moves forward.
    explicit Reader(const QString& text)
        : m_text(text) {}
    bool atEnd() const { return m_at == m_text.size(); }
    // Consumes the character only when it matches; otherwise the position does not move.
    bool take(QChar c) {
        if (atEnd() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    bool takeOneOf(const char* chars, QChar* taken = nullptr) {
        for (const char* c = chars; *c; ++c)
            if (take(QLatin1Char(*c))) {
                if (taken)
                    *taken = QLatin1Char(*c);
                return true;
            }
        return false;
    }
    // Exactly `count` ASCII digits.
    std::optional<int> digits(int count) {
        // On too few characters or a non-digit the position stays put, because m_at advances only
        // once all the digits are read.
        if (m_text.size() - m_at < count)
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = m_text[m_at + i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        m_at += count;
        return value;
    }
    // One or more ASCII digits, as their first three (filled with zeros): milliseconds.
    std::optional<int> fraction() {
        // Digits past the third are consumed but dropped, truncating rather than rounding: ".1"
        // gives 100 and ".12345" gives 123.
        int value = 0, count = 0;
        while (!atEnd() && m_text[m_at] >= QLatin1Char('0') && m_text[m_at] <= QLatin1Char('9')) {
            if (count < 3)
                value = value * 10 + (m_text[m_at].unicode() - '0');
            ++count;
            ++m_at;
        }
        if (count == 0)
            return std::nullopt;
        for (int i = count; i < 3; ++i)
            value *= 10;
        return value;
    }

private:
    const QString& m_text;
    qsizetype m_at = 0;
};

// yyyy-MM-dd, then optionally [T ]HH[:mm[:ss[.fraction]]] and a zone (Z, ±HH, ±HH:mm, ±HHmm).
std::optional<DateTimeParts> dateTimeParts(const QString& text) {
    // The hour may stand alone, seconds need minutes first and a fraction needs seconds first; the
    // zone may follow any of these.
    Reader in(text);
    DateTimeParts p;
    const auto year = in.digits(4);
    if (!year || !in.take(QLatin1Char('-')))
        return std::nullopt;
    const auto month = in.digits(2);
    if (!month || !in.take(QLatin1Char('-')))
        return std::nullopt;
    const auto day = in.digits(2);
    if (!day)
        return std::nullopt;
    p.year = *year;
    p.month = *month;
    p.day = *day;
    if (in.atEnd())
        return p;
    if (!in.takeOneOf("T "))
        return std::nullopt;
    const auto hour = in.digits(2);
    if (!hour)
        return std::nullopt;
    p.hour = *hour;
    if (in.take(QLatin1Char(':'))) {
        const auto minute = in.digits(2);
        if (!minute)
            return std::nullopt;
        p.minute = *minute;
        if (in.take(QLatin1Char(':'))) {
            const auto second = in.digits(2);
            if (!second)
                return std::nullopt;
            p.second = *second;
            if (in.takeOneOf(".,")) {
                const auto fraction = in.fraction();
                if (!fraction)
                    return std::nullopt;
                p.millisecond = *fraction;
            }
        }
    }
    QChar sign;
    if (in.take(QLatin1Char('Z'))) {
        p.utc = true;
    } else if (in.takeOneOf("+-", &sign)) {
        const auto hours = in.digits(2);
        if (!hours)
            return std::nullopt;
        p.offset = true;
        p.offsetSign = sign == QLatin1Char('-') ? -1 : 1;
        p.offsetHours = *hours;
        // The colon is optional, so "+0130" and "+01:30" both give one hour thirty, while "+1"
        // fails because exactly two hour digits are needed.
        if (!in.atEnd()) {
            in.take(QLatin1Char(':'));
            const auto minutes = in.digits(2);
            if (!minutes)
                return std::nullopt;
            p.offsetMinutes = *minutes;
        }
    }
    // Any leftover text, such as a second zone or a trailing blank, rejects the whole text.
    if (!in.atEnd())
        return std::nullopt;
    return p;
}

} // namespace

std::optional<QDateTime> parseDateTime(const QString& text) {
    const auto parts = dateTimeParts(text);
    if (!parts)
        return std::nullopt;
    const DateTimeParts& m = *parts;

    // The parser accepts any two digits, so the range checks happen here: QDate rejects a month
    // 13, or a day 31 in a 30-day month.
    const QDate date(m.year, m.month, m.day);
    if (!date.isValid())
        return std::nullopt;
    // Hour 24 and leap second 60 are rejected rather than rolled over.
    if (m.hour > 23 || m.minute > 59 || m.second > 59)
        return std::nullopt;
    const QTime time(m.hour, m.minute, m.second, m.millisecond);

    QDateTime moment;
    if (m.utc) {
        moment = QDateTime(date, time, Qt::UTC);
    } else if (m.offset) {
        if (m.offsetHours > 23 || m.offsetMinutes > 59)
            return std::nullopt;
        moment = QDateTime(date, time, Qt::OffsetFromUTC, m.offsetSign * (m.offsetHours * 3600 + m.offsetMinutes * 60));
    } else {
        // With no zone given, the moment is read as local time.
        moment = QDateTime(date, time, Qt::LocalTime);
    }
    // Any combination Qt still reports as invalid gives none rather than an unusable moment.
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

// A UTC moment is written as is with a trailing "Z"; any other moment is converted to local time
// and written without a zone. Milliseconds always take three digits, and microseconds from 1 to
// 999 add three more: msec 5 with microseconds 42 gives ".005042".
QString timestamp(const QDateTime& moment, int microseconds) {
    const bool utc = moment.timeSpec() == Qt::UTC;
    const QDateTime shown = utc ? moment : moment.toLocalTime();
    const QTime time = shown.time();
    QString out = dayText(shown.date()) + QLatin1Char('T') + padded(time.hour(), 2) + QLatin1Char(':') +
                  padded(time.minute(), 2) + QLatin1Char(':') + padded(time.second(), 2) + QLatin1Char('.') +
                  padded(time.msec(), 3);
    if (microseconds > 0 && microseconds < 1000)
        out += padded(microseconds, 3);
    if (utc)
        out += QLatin1Char('Z');
    return out;
}

// The year is padded to four digits, so year 987 gives "0987".
QString dayText(const QDate& date) {
    return padded(date.year(), 4) + QLatin1Char('-') + padded(date.month(), 2) + QLatin1Char('-') +
           padded(date.day(), 2);
}

// Uses the same local date as timeOfDayToday, and matches the day strings that isScheduledFor
// compares against.
QString today() {
    return dayText(Clock::now().toLocalTime().date());
}

} // namespace records
