#pragma once

#include "core/durations.h"
#include "core/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTimer;

// Reminders shortly before today's open tasks with a start time and before cached
// calendar events. With desktop notifications they are raised by a pass over the offline
// cache every 45 seconds; without, each one is handed to a scheduled-notification
// facility ahead of time. Everything runs on the UI thread.
class NotificationService : public QObject {
    Q_OBJECT
public:
    // The client's one reminder service.
    static NotificationService& instance();
    explicit NotificationService(QObject* parent = nullptr);

    // Sets the facilities up, reads the preferences and starts the pass. Once: a second
    // call does nothing.
    QCoro::Task<> init();
    // Run after every cache sync, in this order.
    QCoro::Task<> scheduleTaskReminders();
    QCoro::Task<> scheduleEventReminders();
    // Trims "notification_history" to its first 50 entries; a failing write reaches the caller.
    QCoro::Task<> cleanupExpired();

    static constexpr Duration tickerPeriod = durations::reminderTick;
    // A pass later than this after a reminder's moment counts it as missed.
    static constexpr qint64 lateLimitMs = 90000;

private:
    void _ensureDesktopTicker();
    QCoro::Task<> _tickDesktopReminders();
    QCoro::Task<> _showDesktopToast(QString title, QString body);

    // One record's reminder moment, worked out once per cached list and day.
    struct Planned {
        qint64 moment = 0; // milliseconds since the epoch
        const Json* record = nullptr;
        QDateTime start;
        bool task = false;
    };
    // Today's tasks and the cached events as reminder moments, in the order of the pass.
    // Made again only when the cache's lists or the day change.
    struct Plan {
        std::shared_ptr<const Json> tasks;
        std::shared_ptr<const Json> events;
        QDate today;
        std::vector<Planned> reminders;
    };
    const Plan& _plan(const QDate& today);
    // The toast's title and body when the reminder is due at `now` and not raised yet; it
    // is then recorded as raised.
    std::optional<std::pair<QString, QString>> _due(const Planned& planned, qint64 now, const QDate& today);
    bool _claim(const QString& key);

    bool _initialized = false;
    bool _enabled = true;
    int _eventBeforeMinutes = 10;
    int _taskBeforeMinutes = 5;
    bool _desktopToastsReady = false;
    QTimer* _desktopTicker = nullptr;
    QSet<QString> _shownDesktopReminders;
    Plan _reminderPlan;
};
