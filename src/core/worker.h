#pragma once

#include "core/async.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace async {

// Runs `work` on a pool thread and resumes the caller on its own thread, at a later turn
// of its event loop, with what `work` returned (moved, never copied) or its failure
// rethrown. `work` owns everything it touches: give it copies or moved values, never an
// object the caller goes on using. For work that would keep the event loop away: decrypting
// or decoding megabytes. Name the work before the call: GCC 12 destroys a lambda written
// inside the awaited expression twice. A pool of one thread runs its work, and resumes its callers, in
// the order they asked.
template <typename Work>
auto onWorker(Work work, QThreadPool* pool = QThreadPool::globalInstance())
    -> QCoro::Task<std::invoke_result_t<Work&>> {
    using T = std::invoke_result_t<Work&>;
    // The notifier lives on the caller's thread; the worker only posts to it. The value and
    // the failure are written before that post and read after it, on the caller's thread.
    auto state = std::make_shared<detail::RaceState<T>>();
    detail::Completion* notifier = &state->notifier;
    // Held by pointer: the pool may copy the function it is given, and the work may carry
    // megabytes.
    auto job = std::make_shared<Work>(std::move(work));
    pool->start([state, notifier, job = std::move(job)] {
        try {
            if constexpr (std::is_void_v<T>)
                (*job)();
            else
                state->value.emplace((*job)());
        } catch (...) {
            state->error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            notifier,
            [state] {
                state->done = true;
                Q_EMIT state->notifier.finished();
            },
            Qt::QueuedConnection);
    });
    co_await afterSignal(&state->notifier, &detail::Completion::finished);
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

} // namespace async
