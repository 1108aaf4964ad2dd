#pragma once

#include "core/durations.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

class QTimer;
class WebViewController;

// Notices that the page is gone: its render process crashed or was killed, or, while the
// application is shown, the page left a trivial script unanswered for 30 s while no
// dialog of its own waited on the user (then its process is ended, so that the next load
// gets a fresh one).
class RenderRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr Duration heartbeatInterval = durations::renderHeartbeat;
    static constexpr Duration answerDeadline = durations::renderAnswer;

    explicit RenderRecovery(WebViewController& view, QObject* parent = nullptr);

    // Asks the page for signs of life while `on` (the application is shown).
    void watch(bool on);
    bool watching() const;

    // The steps the timers fire; for tests.
    void _ping();
    void _onDeadline();
    QTimer* heartbeat() const { return m_heartbeat; }
    QTimer* deadline() const { return m_deadline; }

Q_SIGNALS:
    // Once per loss: the view shows nothing usable until a new load.
    void lost();

private:
    QCoro::Task<> askPage(quint64 ping);
    void declareLost();

    WebViewController& m_view;
    QTimer* m_heartbeat;
    QTimer* m_deadline;
    quint64 m_ping = 0; // the ping awaited; an answer to an older one is late
    bool m_awaiting = false;
    qint64 m_pingedProcess = 0; // the render process the ping in flight went to
};
