#include "webapp/render_recovery.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "platform/ui/web_render_process.h"
#include "platform/ui/webview_controller.h"

#include <QPointer>
#include <QTimer>

RenderRecovery::RenderRecovery(WebViewController& view, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_heartbeat(new QTimer(this))
    , m_deadline(new QTimer(this)) {
    m_heartbeat->setObjectName(QStringLiteral("renderHeartbeat"));
    m_heartbeat->setInterval(heartbeatInterval);
    m_deadline->setObjectName(QStringLiteral("renderDeadline"));
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(answerDeadline);
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_heartbeat, &QTimer::timeout, this, &RenderRecovery::_ping);
    connect(m_deadline, &QTimer::timeout, this, &RenderRecovery::_onDeadline);
    connect(&view.renderProcess(), &WebRenderProcess::renderProcessGone, this, &RenderRecovery::declareLost);
}

void RenderRecovery::watch(bool on) {
    m_awaiting = false;
    ++m_ping;
    m_deadline->stop();
    if (on)
        m_heartbeat->start();
    else
        m_heartbeat->stop();
}

bool RenderRecovery::watching() const {
    return m_heartbeat->isActive();
}

void RenderRecovery::_ping() {
    if (m_awaiting)
        return; // the deadline of the ping in flight decides
    m_awaiting = true;
    m_pingedProcess = m_view.renderProcess().renderProcessId();
    m_deadline->start();
    askPage(++m_ping);
}

QCoro::Task<> RenderRecovery::askPage(quint64 ping) {
    QPointer<RenderRecovery> self(this);
    QPointer<WebViewController> view(&m_view);
    try {
        co_await view->runJavaScriptReturningResult(QStringLiteral("1"));
    } catch (...) {
        logIgnored(lcWeb, "asking the page for signs of life"); // a gone page is reported on its own
    }
    if (!self || ping != m_ping)
        co_return;
    m_awaiting = false;
    m_deadline->stop();
}

void RenderRecovery::_onDeadline() {
    if (!m_awaiting)
        return;
    if (m_view.renderProcess().waitingForUser()) {
        // A dialog holds the page until the user answers it: ask again later.
        watch(true);
        return;
    }
    if (m_view.renderProcess().renderProcessId() != m_pingedProcess) {
        // The process asked is gone already (its end is told on its own); the new one
        // gets a ping of its own.
        watch(true);
        return;
    }
    watch(false);
    // The loss is told once the engine reports the process's end: a retry before that
    // would go to the dying process.
    if (!m_view.renderProcess().terminateRenderProcess(m_pingedProcess))
        declareLost();
}

void RenderRecovery::declareLost() {
    // A crash while nothing is watched (during a load) counts too.
    watch(false);
    Q_EMIT lost();
}
