#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

// A notification handed to the system ahead of time, to be shown at `at`.
struct ScheduledNotification {
    int id = 0; // the same id replaces an earlier notification
    QString title;
    QString body;
    QString expandedTitle;
    QString expandedBody;
    QDateTime at; // UTC
    QString payload;
};

// A facility that shows notifications at a later moment, even while the client is not
// running. The desktop has none; the reminders fall back to one where a platform has it.
class ScheduledNotifier {
public:
    virtual ~ScheduledNotifier() = default;
    // Both throw VarnoError when the facility refuses.
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> schedule(ScheduledNotification notification) = 0;
};
