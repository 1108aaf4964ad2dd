/*
 * Holds two desktop notifiers: one shows messages through the tray icon, and one combines two
 * other notifiers. Both forward their sources' activated signal as their own. FallbackNotifier's
 * setUp must run before show: it records which notifiers set up, and show only uses a ready one.
 * When both are ready, show asks the availability callback which to use, and it falls back to the
 * second when the first throws.
 */
#include "platform/qt/tray_message_notifier.h"

#include "core/errors.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "platform/tray_icon.h"

#include <exception>

// A null tray is accepted here; setUp and show then fail with a Channel error.
TrayMessageNotifier::TrayMessageNotifier(TrayIcon* tray, QObject* parent)
    : DesktopNotifier(parent)
    , m_tray(tray) {
    if (tray)
        connect(tray, &TrayIcon::messageClicked, this, &DesktopNotifier::activated);
}

QCoro::Task<> TrayMessageNotifier::setUp() {
    if (!m_tray)
        throw VarnoError(VarnoError::Kind::Channel, "no tray");
    co_return;
}

QCoro::Task<> TrayMessageNotifier::show(QString title, QString body) {
    if (!m_tray)
        throw VarnoError(VarnoError::Kind::Channel, "no tray");
    co_await m_tray->showMessage(std::move(title), std::move(body));
}

FallbackNotifier::FallbackNotifier(DesktopNotifier* first, Available firstAvailable, DesktopNotifier* second,
                                   QObject* parent)
    : DesktopNotifier(parent)
    , m_first(first)
    , m_firstAvailable(std::move(firstAvailable))
    , m_second(second) {
    for (DesktopNotifier* notifier : {first, second})
        if (notifier)
            connect(notifier, &DesktopNotifier::activated, this, &DesktopNotifier::activated);
}

QCoro::Task<> FallbackNotifier::setUp() {
    // Each await can outlive this object, so self is checked after every resumption and the
    // coroutine returns without touching members once it is gone.
    QPointer<FallbackNotifier> self(this);
    std::exception_ptr failure;
    // Both are tried even when the first succeeds, so that either one can serve later
    // notifications.
    for (const bool first : {true, false}) {
        DesktopNotifier* notifier = first ? m_first.data() : m_second.data();
        if (!notifier)
            continue;
        try {
            co_await notifier->setUp();
            if (!self)
                co_return;
            (first ? m_firstReady : m_secondReady) = true;
        } catch (...) {
            // Only the last failure is kept, so when both fail it is the second's error that gets
            // rethrown.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (!m_firstReady && !m_secondReady) {
        if (failure)
            std::rethrow_exception(failure);
        throw VarnoError(VarnoError::Kind::Channel, "no desktop notifications");
    }
}

QCoro::Task<> FallbackNotifier::show(QString title, QString body) {
    QPointer<FallbackNotifier> self(this);
    bool useFirst = m_firstReady && m_first;
    // The callback is consulted only when the second is ready too; otherwise there is nothing to
    // switch to and the first is used as long as it is ready.
    if (useFirst && m_firstAvailable && m_secondReady) {
        useFirst = co_await m_firstAvailable();
        if (!self)
            co_return;
    }
    DesktopNotifier* second = m_secondReady ? m_second.data() : nullptr;
    if (useFirst && second) {
        // A first notifier that is there but fails (a server that cannot be started, or
        // never answers) must not lose the notification: the second one shows it.
        try {
            co_await m_first->show(title, body);
            co_return;
        } catch (...) {
            logIgnored(lcNotif, "showing a desktop notification");
        }
        if (!self)
            co_return;
        second = m_second.data();
        if (!second)
            throw VarnoError(VarnoError::Kind::Channel, "no desktop notifications");
    }
    // With the first in use and no second ready, the first is called and its failure propagates;
    // otherwise the second is used, and it is null when neither is ready.
    DesktopNotifier* chosen = useFirst && !second ? m_first.data() : second;
    if (!chosen)
        throw VarnoError(VarnoError::Kind::Channel, "no desktop notifications");
    co_await chosen->show(std::move(title), std::move(body));
}
