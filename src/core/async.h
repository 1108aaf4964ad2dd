#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace async {

namespace detail {
class Completion : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

template <typename T> struct RaceState {
    Completion notifier;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
};

template <> struct RaceState<void> {
    Completion notifier;
    bool done = false;
    std::exception_ptr error;
};

// Resumes the waiting frame once, at the next turn of the event loop after the first
// `signal` of `sender`, or after `limit` when one is set. Every connection and the queued
// resumption belong to a receiver owned by the awaiter: a sender that emits again before
// that turn, or outlives the frame, never reaches a frame that has moved on or ended.
template <typename Sender, typename Signal> class SignalAwaiter {
public:
    SignalAwaiter(Sender* sender, Signal signal, std::optional<std::chrono::milliseconds> limit)
        : m_sender(sender), m_signal(signal), m_limit(limit), m_wait(std::make_unique<Wait>()) {}

    bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        Wait* wait = m_wait.get();
        wait->waiting = waiting;
        const auto wake = [wait] { wait->wake(); };
        wait->connection = QObject::connect(m_sender.data(), m_signal, &wait->receiver, wake);
        if (m_limit) {
            // Precise: a coarse timer may fire up to 5 % early.
            wait->timer.setTimerType(Qt::PreciseTimer);
            wait->timer.setSingleShot(true);
            QObject::connect(&wait->timer, &QTimer::timeout, &wait->receiver, wake);
            wait->timer.start(*m_limit);
        }
    }
    void await_resume() const noexcept {}

private:
    struct Wait {
        QObject receiver;
        QTimer timer;
        QMetaObject::Connection connection;
        std::coroutine_handle<> waiting;
        bool woken = false;

        void wake() {
            if (woken)
                return;
            woken = true;
            timer.stop();
            QObject::disconnect(connection);
            QMetaObject::invokeMethod(&receiver, [w = waiting] { w.resume(); }, Qt::QueuedConnection);
        }
    };

    QPointer<Sender> m_sender;
    Signal m_signal;
    std::optional<std::chrono::milliseconds> m_limit;
    std::unique_ptr<Wait> m_wait;
};
} // namespace detail

// Waits for `signal` of `sender`, then carries on at the next turn of the event loop,
// outside the emission: a frame resumed inside the emission could end, and destroy the
// sender, while it is still emitting. Later emissions are ignored. A sender destroyed
// first leaves the frame waiting: connect its `destroyed` to the signal where that can be.
template <typename Sender, typename Signal> QCoro::Task<> afterSignal(Sender* sender, Signal signal) {
    co_await detail::SignalAwaiter<Sender, Signal>(sender, signal, std::nullopt);
}

// The same, giving up after `limit`.
template <typename Sender, typename Signal>
QCoro::Task<> afterSignal(Sender* sender, Signal signal, std::chrono::milliseconds limit) {
    co_await detail::SignalAwaiter<Sender, Signal>(sender, signal, limit);
}

// Waits for `task` at most `timeout`. On expiry the caller gets a Timeout failure;
// the task itself runs on and its late result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
    auto state = std::make_shared<detail::RaceState<T>>();
    [](QCoro::Task<T> inner, std::shared_ptr<detail::RaceState<T>> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
            } else {
                s->value.emplace(co_await std::move(inner));
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        Q_EMIT s->notifier.finished();
    }(std::move(task), state);

    if (!state->done) {
        co_await afterSignal(&state->notifier, &detail::Completion::finished, timeout);
        if (!state->done)
            throw VarnoError(VarnoError::Kind::Timeout, "time-out");
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

// A plain wait on the event loop.
inline QCoro::Task<> sleep(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

} // namespace async
