#include "services/records.h"

#include "core/clock.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <limits>

namespace records {

namespace {

const Json* present(const Json& record, const char* key) {
    if (!key || !record.is_object())
        return nullptr;
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return nullptr;
    return &*it;
}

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
    if (piece.isEmpty() || piece.size() > 9)
        return std::nullopt;
    for (const QChar c : piece)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return piece.toInt();
}

QString padded(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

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

std::optional<QString> textForm(const Json& record, Key key) {
    const Json* value = field(record, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return fromStd(value->get_ref<const std::string&>());
    return fromStd(value->dump());
}

bool isOpen(const Json& task) {
    const auto status = text(task, keys::status);
    return !status || (*status != QStringLiteral("done") && *status != QStringLiteral("cancelled"));
}

bool isScheduledFor(const Json& task, const QString& day) {
    // The two date keys are each compared on their own, not as key and alternate.
    if (text(task, Key("scheduledDate")) == day || text(task, Key("scheduled_date")) == day)
        return true;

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

std::optional<QDateTime> parseDateTime(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"                                // day
                       "(?:[T ](\\d{2})(?::(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?" // time, fraction
                       "(?:(Z)|([+-])(\\d{2})(?::?(\\d{2}))?)?)?$"));               // zone
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    const int millisecond = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime time(hour, minute, second, millisecond);

    QDateTime moment;
    if (!m.captured(8).isEmpty()) {
        moment = QDateTime(date, time, Qt::UTC);
    } else if (!m.captured(9).isEmpty()) {
        const int offsetHours = m.captured(10).toInt();
        const int offsetMinutes = m.captured(11).toInt();
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        const int sign = m.captured(9) == QStringLiteral("-") ? -1 : 1;
        moment = QDateTime(date, time, Qt::OffsetFromUTC, sign * (offsetHours * 3600 + offsetMinutes * 60));
    } else {
        moment = QDateTime(date, time, Qt::LocalTime);
    }
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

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

QString dayText(const QDate& date) {
    return padded(date.year(), 4) + QLatin1Char('-') + padded(date.month(), 2) + QLatin1Char('-') +
           padded(date.day(), 2);
}

QString today() {
    return dayText(Clock::now().toLocalTime().date());
}

} // namespace records
