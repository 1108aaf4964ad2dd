#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace testing_support {

namespace detail {
template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template <> struct Outcome<void> {
    std::exception_ptr error;
    bool done = false;
};
} // namespace detail

// Runs a task to completion on a nested event loop (tests only) and hands back its
// result or rethrows its failure. Gives up after `limit`.
template <typename T>
T await(QCoro::Task<T>&& task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    detail::Outcome<T> outcome;
    QEventLoop loop;
    [](QCoro::Task<T> inner, detail::Outcome<T>* out, QEventLoop* l) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(inner);
            else
                out->value.emplace(co_await std::move(inner));
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
        l->quit();
    }(std::move(task), &outcome, &loop);
    if (!outcome.done) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome.done)
        throw std::runtime_error("task did not finish in time");
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// Runs the event loop until `condition` holds or `timeout` passes. Unlike QTest::qWaitFor
// it never sleeps between passes: the web engine runs its own tasks on this thread's
// event loop, and a sleep after every pass would slow every page load down many times.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        poll.stop(); // a condition may wait itself; never evaluate it re-entrantly
        if (condition())
            loop.quit();
        else
            poll.start();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return condition();
}

// Lets queued work (deferred deletes, zero timers, late answers) run for `duration`.
inline void spin(std::chrono::milliseconds duration = std::chrono::milliseconds(20)) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A moment `after` from now: set before an action that must take at least that long (a
// time-out, scaled down with Duration::Scale), and read once it has ended. It bounds the
// action from below only, so a busy machine can never make it fail.
class TimeMark {
public:
    explicit TimeMark(std::chrono::milliseconds after) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_passed = true; });
        m_timer.start(after);
    }
    bool passed() const { return m_passed || (m_timer.isActive() && m_timer.remainingTime() == 0); }

private:
    QTimer m_timer;
    bool m_passed = false;
};

// What a fake awaits to never answer: the waiting frame is parked until the program
// ends. Parked frames (and the frames waiting on them) stay reachable, so the leak check
// of the sanitizer build does not count what a test left waiting on purpose.
struct NeverAnswered {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { parked().push_back(waiting); }
    void await_resume() const noexcept {}

    static std::vector<std::coroutine_handle<>>& parked() {
        // Never destroyed: the leak check runs after the destructors of statics.
        static auto* frames = new std::vector<std::coroutine_handle<>>;
        return *frames;
    }
};

} // namespace testing_support
