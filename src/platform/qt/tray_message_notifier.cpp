#include "platform/qt/tray_message_notifier.h"

#include "core/errors.h"
#include "platform/tray_icon.h"

#include <exception>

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
    QPointer<FallbackNotifier> self(this);
    std::exception_ptr failure;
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
    if (useFirst && m_firstAvailable && m_secondReady) {
        useFirst = co_await m_firstAvailable();
        if (!self)
            co_return;
    }
    DesktopNotifier* chosen = useFirst ? m_first.data() : (m_secondReady ? m_second.data() : nullptr);
    if (!chosen)
        throw VarnoError(VarnoError::Kind::Channel, "no desktop notifications");
    co_await chosen->show(std::move(title), std::move(body));
}
