#pragma once

#include "core/errors.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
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
} // namespace detail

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
        // A precise timer: a coarse one may fire up to 5 % early.
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &state->notifier, &detail::Completion::finished);
        timer.start(timeout);
        co_await qCoro(&state->notifier, &detail::Completion::finished);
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

// Waits for `signal` of `sender`, then carries on at the next turn of the event loop,
// outside the emission. Use it for a sender that the waiting frame owns: resumed inside
// the emission, the frame could end, and destroy the sender, while it is still emitting
// (and a sender that reads its own members after emitting reads freed memory).
template <typename Sender, typename Signal> QCoro::Task<> afterSignal(Sender* sender, Signal signal) {
    co_await qCoro(sender, signal);
    co_await sleep(std::chrono::milliseconds(0));
}

} // namespace async
