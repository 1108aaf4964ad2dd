/*
 * Reminds the user of today's open tasks and of cached events by one of two paths. When the
 * desktop notifier's set-up succeeded, a ticker builds a plan of reminder moments and shows a
 * toast for each one whose moment passed at most lateLimitMs ago. A claimed key per reminder keeps
 * it to one showing. Otherwise the schedule methods hand future reminders to the platform's
 * ScheduledNotifier, numbered from the record id. init must run first: it sets up both facilities,
 * reads the preferences and starts the ticker.
 */
#include "services/notification_service.h"

#include "core/clock.h"
#include "core/logging.h"
#include "platform/desktop_notifier.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/scheduled_notifier.h"
#include "services/offline_cache.h"
#include "services/records.h"

#include <QPointer>
#include <QTimer>

#include <exception>
#include <optional>
#include <utility>

namespace {

const QString enabledKey = QStringLiteral("notif_enabled");
const QString eventBeforeKey = QStringLiteral("notif_event_before");
const QString taskBeforeKey = QStringLiteral("notif_task_before");
const QString historyKey = QStringLiteral("notification_history");
// cleanupExpired keeps only the first this-many entries of the stored history.
constexpr int historyLimit = 50;

const QString taskToastTitle = QStringLiteral("Tache a venir");
const QString eventToastTitle = QStringLiteral("Evenement a venir");

// When a record's reminder is due; its start as the record gave it.
struct Reminder {
    QDateTime start;
    // The start minus the lead minutes. The ticker and the scheduler both compare this moment with
    // now.
    QDateTime moment;
    QString startText;
};

QString idText(const Json& record) {
    // A record without an id keys as "null", so such records share one claim key per day or start,
    // and one notification number.
    return records::textForm(record, records::keys::id).value_or(QStringLiteral("null"));
}

QString titleText(const Json& record) {
    return records::textForm(record, records::keys::title).value_or(QString());
}

// Example: the title "Sport" with 10 minutes gives "Sport dans 10 min", and an empty title gives
// "dans 10 min".
QString leadText(const QString& title, int minutes) {
    const QString lead = QStringLiteral("dans ") + QString::number(minutes) + QStringLiteral(" min");
    // A record without a title still reads as a sentence.
    return title.isEmpty() ? lead : title + QLatin1Char(' ') + lead;
}

// An open task of `today` with a start time: its reminder `leadMinutes` before that start.
std::optional<Reminder> taskReminder(const Json& task, const QDate& today, int leadMinutes) {
    if (!records::isOpen(task))
        return std::nullopt;
    const auto startText = records::textForm(task, records::keys::startTime);
    if (!startText)
        return std::nullopt;
    const auto time = records::parseTimeOfDay(*startText);
    if (!time)
        return std::nullopt;
    const QDateTime start = QDateTime(today, *time, Qt::LocalTime);
    if (!start.isValid()) // a wall-clock time skipped by a daylight-saving change
        return std::nullopt;
    // Example: a start of 09:00 with a 5-minute lead gives a moment of 08:55 local time today. A
    // lead longer than the time since midnight puts the moment on the day before.
    return Reminder{start, start.addSecs(-qint64(leadMinutes) * 60), *startText};
}

std::optional<Reminder> eventReminder(const Json& event, int leadMinutes) {
    const auto startText = records::textForm(event, records::keys::startDatetime);
    if (!startText)
        return std::nullopt;
    // The parsed start may be local or carry a zone, and eventKey handles both. Unlike tasks, no
    // day filter applies here.
    const auto start = records::parseDateTime(*startText);
    if (!start)
        return std::nullopt;
    return Reminder{*start, start->addSecs(-qint64(leadMinutes) * 60), *startText};
}

// Year, month and day one after the other, without separators or leading zeros.
QString taskKey(const Json& task, const QDate& today) {
    // One key per task per local day, so a task's reminder is shown at most once a day.
    return QStringLiteral("task:") + idText(task) + QLatin1Char(':') + QString::number(today.year()) +
           QString::number(today.month()) + QString::number(today.day());
}

QString eventKey(const Json& event, const QDateTime& start) {
    // A start with a zone is one moment, keyed in UTC whatever the local zone.
    const QDateTime keyed = start.timeSpec() == Qt::LocalTime ? start : start.toUTC();
    // An event moved to a new start gets a new key and can remind again. The same start is claimed
    // once in the service's set.
    return QStringLiteral("event:") + idText(event) + QLatin1Char(':') + records::timestamp(keyed);
}

// Runs `decide` on one record; a record it cannot handle gives no reminder.
template <typename Decide> auto guarded(Decide decide) -> decltype(decide()) {
    try {
        return decide();
    } catch (const std::exception& e) {
        qCInfo(lcNotif) << "record skipped:" << e.what();
        return std::nullopt;
    }
}

// The same id gives the same number on every run, so scheduling again replaces.
int notificationNumber(const QString& id) {
    // FNV-1a over the UTF-8 bytes, reduced modulo 100000, so numbers range from 0 to 99999.
    quint32 hash = 2166136261u; // FNV-1a
    for (const char byte : id.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return int(hash % 100000u);
}

QCoro::Task<> scheduleOrIgnore(ScheduledNotification notification) {
    // A missing facility or a refused schedule is logged and swallowed, so the loops over records
    // go on with the next one.
    ScheduledNotifier* facility = Platform::instance().scheduledNotifier;
    if (!facility)
        co_return; // the desktop has none: a refusal
    try {
        co_await facility->schedule(std::move(notification));
    } catch (const std::exception& e) {
        qCInfo(lcNotif) << "scheduling refused:" << e.what();
    }
}

bool readEnabled(const Preferences* preferences) {
    const QVariant value = preferences ? preferences->value(enabledKey) : QVariant();
    // Example: a stored true gives true, and the text " False " gives false. A missing key, "no"
    // or any other word gives true, so reminders default to on.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // A store of texts (an ini file) gives the word back.
    const QString word = value.toString().trimmed().toLower();
    if (word == QStringLiteral("false") || word == QStringLiteral("0"))
        return false;
    return true;
}

int readMinutes(const Preferences* preferences, const QString& key, int fallback) {
    const QVariant value = preferences ? preferences->value(key) : QVariant();
    bool ok = false;
    // Example: "15" gives 15. "-1", "abc" or a missing key give the fallback: 10 for events and 5
    // for tasks.
    const int minutes = value.toInt(&ok);
    return ok && minutes >= 0 ? minutes : fallback;
}

} // namespace

NotificationService& NotificationService::instance() {
    // Lives to the end of the process: its timer must not outlast the event loop's thread data.
    static NotificationService* const service = new NotificationService;
    return *service;
}

NotificationService::NotificationService(QObject* parent)
    : QObject(parent) {}

QCoro::Task<> NotificationService::init() {
    // Set before the first wait, so a call made meanwhile does nothing either.
    if (_initialized)
        co_return;
    _initialized = true;
    QPointer<NotificationService> self(this);

    // Qt carries its own time-zone data: there is nothing to load.
    if (ScheduledNotifier* scheduled = Platform::instance().scheduledNotifier) {
        try {
            co_await scheduled->initialize();
        } catch (const std::exception& e) {
            qCInfo(lcNotif) << "scheduled notifications unavailable:" << e.what();
        }
        if (!self)
            co_return;
    }
    if (DesktopNotifier* notifier = Platform::instance().desktopNotifier) {
        bool ready = false;
        try {
            co_await notifier->setUp();
            ready = true;
        } catch (const std::exception& e) {
            qCInfo(lcNotif) << "desktop notifications unavailable:" << e.what();
        }
        if (!self)
            co_return;
        // This is true only when setUp completed. It decides between the ticker path and the
        // scheduled path in the schedule methods.
        _desktopToastsReady = ready;
    }

    const Preferences* preferences = Platform::instance().preferences;
    _enabled = readEnabled(preferences);
    _eventBeforeMinutes = readMinutes(preferences, eventBeforeKey, 10);
    _taskBeforeMinutes = readMinutes(preferences, taskBeforeKey, 5);
    // The ticker starts only when toasts are ready. Otherwise reminders wait for the schedule
    // calls.
    _ensureDesktopTicker();
}

void NotificationService::_ensureDesktopTicker() {
    // Calling this again while a ticker exists does nothing, so the schedule methods can call it
    // on every pass.
    if (!_desktopToastsReady || _desktopTicker)
        return;
    _desktopTicker = new QTimer(this);
    _desktopTicker->setObjectName(QStringLiteral("desktopTicker"));
    _desktopTicker->setTimerType(Qt::PreciseTimer);
    _desktopTicker->setInterval(tickerPeriod);
    connect(_desktopTicker, &QTimer::timeout, this, [this] { _tickDesktopReminders(); });
    _desktopTicker->start();
    // An immediate pass, so reminders that are already due show without waiting a full
    // tickerPeriod.
    _tickDesktopReminders();
}

bool NotificationService::_claim(const QString& key) {
    if (_shownDesktopReminders.contains(key))
        return false;
    // Recorded before anything waits: an overlapping pass finds it taken.
    _shownDesktopReminders.insert(key);
    return true;
}

const NotificationService::Plan& NotificationService::_plan(const QDate& today) {
    std::shared_ptr<const Json> tasks = OfflineCache::todayTasks();
    std::shared_ptr<const Json> events = OfflineCache::cachedEvents();
    Plan& plan = _reminderPlan;
    // The plan is reused while the cache returns the same shared_ptr objects and the day is
    // unchanged. A new cache snapshot or a new local day rebuilds it.
    if (plan.tasks == tasks && plan.events == events && plan.today == today)
        return plan;

    std::vector<Planned> reminders;
    // Planned entries keep raw pointers into *tasks and *events. The plan also holds those
    // shared_ptrs, which keeps the records alive for as long as the plan.
    for (const Json& task : *tasks) {
        const auto reminder = guarded([&] { return taskReminder(task, today, _taskBeforeMinutes); });
        if (reminder)
            reminders.push_back({reminder->moment.toMSecsSinceEpoch(), &task, reminder->start, true});
    }
    for (const Json& event : *events) {
        const auto reminder = guarded([&] { return eventReminder(event, _eventBeforeMinutes); });
        if (reminder)
            reminders.push_back({reminder->moment.toMSecsSinceEpoch(), &event, reminder->start, false});
    }
    plan = Plan{std::move(tasks), std::move(events), today, std::move(reminders)};
    return plan;
}

std::optional<std::pair<QString, QString>> NotificationService::_due(const Planned& planned, qint64 now,
                                                                     const QDate& today) {
    // Example: for a moment at 08:55, a tick at 08:55:30 is 30000 ms late and shows the reminder,
    // while a tick at exactly 08:55:00 (late 0) waits. A reminder missed by more than lateLimitMs
    // is never shown, and its key stays unclaimed.
    const qint64 late = now - planned.moment;
    if (late <= 0 || late > lateLimitMs)
        return std::nullopt;
    const Json& record = *planned.record;
    const QString key = planned.task ? taskKey(record, today) : eventKey(record, planned.start);
    if (!_claim(key))
        return std::nullopt;
    const int lead = planned.task ? _taskBeforeMinutes : _eventBeforeMinutes;
    return std::pair{planned.task ? taskToastTitle : eventToastTitle, leadText(titleText(record), lead)};
}

QCoro::Task<> NotificationService::_tickDesktopReminders() {
    if (!_enabled || !_desktopToastsReady)
        co_return;
    QPointer<NotificationService> self(this);
    const QDateTime now = Clock::now();
    // today is the local date, and task reminders are built against it, so after midnight the plan
    // moves to the new day.
    const QDate today = now.toLocalTime().date();

    // What is due is settled before the first toast waits: the plan may be made again
    // meanwhile, by a pass after a sync.
    const Plan& plan = _plan(today);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    std::vector<std::pair<QString, QString>> toasts;
    for (const Planned& planned : plan.reminders) {
        auto toast = guarded([&] { return _due(planned, nowMs, today); });
        if (toast)
            toasts.push_back(std::move(*toast));
    }
    // The toasts show one after another. A tick that runs during a wait finds these keys already
    // claimed.
    for (auto& [title, body] : toasts) {
        co_await _showDesktopToast(title, body);
        if (!self)
            co_return;
    }
}

QCoro::Task<> NotificationService::_showDesktopToast(QString title, QString body) {
    DesktopNotifier* notifier = Platform::instance().desktopNotifier;
    if (!_enabled || !_desktopToastsReady || !notifier)
        co_return;
    try {
        co_await notifier->show(std::move(title), std::move(body));
    } catch (const std::exception& e) {
        // Its key stays recorded: a reminder is not retried.
        qCInfo(lcNotif) << "reminder not shown:" << e.what();
    }
}

QCoro::Task<> NotificationService::scheduleTaskReminders() {
    if (!_enabled)
        co_return;
    // With desktop toasts ready, the ticker path replaces scheduling entirely, and nothing is
    // handed to ScheduledNotifier.
    if (_desktopToastsReady) {
        _ensureDesktopTicker();
        co_await _tickDesktopReminders();
        co_return;
    }
    QPointer<NotificationService> self(this);
    // now is in UTC for comparing moments, but today is the local date, because task start times
    // are wall-clock times of the local day.
    const QDateTime now = Clock::now().toUTC();
    const QDate today = now.toLocalTime().date();
    const int lead = _taskBeforeMinutes;
    const Json tasks = OfflineCache::getTodayTasks();
    for (const Json& task : tasks) {
        const auto reminder = guarded([&] { return taskReminder(task, today, lead); });
        // Only reminders still in the future are scheduled. One whose moment has passed is
        // dropped, not shown late.
        if (!reminder || reminder->moment <= now)
            continue;
        const QString id = idText(task);
        const QString title = titleText(task);
        ScheduledNotification notification;
        notification.id = notificationNumber(id);
        notification.title = taskToastTitle;
        notification.body = leadText(title, lead);
        notification.expandedTitle =
            QStringLiteral("Tache dans ") + QString::number(lead) + QStringLiteral(" min");
        // Example: the title "Sport", a lead of 5 and the start text "09:00" give "Sport commence
        // a 09:00" under "Tache dans 5 min".
        notification.expandedBody = title + QStringLiteral(" commence a ") + reminder->startText;
        notification.at = reminder->moment.toUTC();
        notification.payload = QStringLiteral("task:") + id;
        co_await scheduleOrIgnore(std::move(notification));
        if (!self)
            co_return;
    }
}

QCoro::Task<> NotificationService::scheduleEventReminders() {
    if (!_enabled)
        co_return;
    if (_desktopToastsReady) {
        _ensureDesktopTicker();
        co_await _tickDesktopReminders();
        co_return;
    }
    QPointer<NotificationService> self(this);
    const QDateTime now = Clock::now().toUTC();
    const int lead = _eventBeforeMinutes;
    const Json events = OfflineCache::getCachedEvents();
    for (const Json& event : events) {
        const auto reminder = guarded([&] { return eventReminder(event, lead); });
        if (!reminder || reminder->moment <= now)
            continue;
        // The division truncates. An event 23 h 59 min away gives 23 and is scheduled, while one
        // 24 h away gives 24 and is skipped until a later call.
        if (now.secsTo(reminder->start) / 3600 > 23) // a day or more away
            continue;
        const QString id = idText(event);
        const QString title = titleText(event);
        ScheduledNotification notification;
        notification.id = notificationNumber(id);
        notification.title = eventToastTitle;
        notification.body = leadText(title, lead);
        notification.expandedTitle =
            QStringLiteral("Evenement dans ") + QString::number(lead) + QStringLiteral(" min");
        notification.expandedBody = title;
        notification.at = reminder->moment.toUTC();
        notification.payload = QStringLiteral("event:") + id;
        co_await scheduleOrIgnore(std::move(notification));
        if (!self)
            co_return;
    }
}

// Only trims: a history longer than 50 is cut to its first 50 entries. Shorter histories are left
// untouched, and nothing is removed by age.
QCoro::Task<> NotificationService::cleanupExpired() {
    Preferences* preferences = Platform::instance().preferences;
    if (!preferences)
        co_return;
    const QStringList history = preferences->value(historyKey).toStringList();
    if (history.size() > historyLimit)
        preferences->setValue(historyKey, history.mid(0, historyLimit));
}
