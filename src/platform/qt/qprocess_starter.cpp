/*
 * Starts a program with all three standard streams on the null device and waits up to a time limit
 * for it to end. A shared Watch keeps the first outcome from QProcess's start-failure or finished
 * signal and wakes the waiting coroutine. If the limit passes first, StillRunning is returned
 * while the process keeps running; it deletes itself once a signal settles it.
 */
#include "platform/qt/qprocess_starter.h"

#include "core/async.h"

#include <QProcess>

#include <memory>

namespace {

// Held by shared_ptr in both signal handlers as well as in the coroutine, so it stays valid when
// the process ends after run has returned.
struct Watch {
    async::detail::Completion notifier;
    bool settled = false;
    ProcessStarter::Outcome outcome;

    // Only the first result counts; a later signal cannot overwrite an outcome the coroutine may
    // already have read.
    void settle(ProcessStarter::Outcome result) {
        if (settled)
            return;
        settled = true;
        outcome = result;
        Q_EMIT notifier.finished();
    }
};

} // namespace

QCoro::Task<ProcessStarter::Outcome> QProcessStarter::run(QString program, QStringList arguments,
                                                          std::chrono::milliseconds limit) {
    // Owned by nobody but itself: a program still running after the wait keeps its
    // QProcess until it ends, so it is not killed with the object.
    auto* process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto watch = std::make_shared<Watch>();
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, watch](QProcess::ProcessError error) {
                         // Only a failed start settles the watch here; every other error kind is
                         // ignored by this handler, leaving the outcome to finished.
                         if (error != QProcess::FailedToStart)
                             return;
                         watch->settle({End::FailedToStart, -1});
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, watch](int exitCode, QProcess::ExitStatus status) {
                         watch->settle(status == QProcess::CrashExit ? Outcome{End::Crashed, -1}
                                                                     : Outcome{End::Exited, exitCode});
                         process->deleteLater();
                     });
    process->start(program, arguments);

    // The signals may already have settled the watch during start, in which case there is nothing
    // to wait for.
    if (!watch->settled)
        co_await async::afterSignal(&watch->notifier, &async::detail::Completion::finished, limit);
    // Still unsettled after the wait means the limit ran out; the exit code is -1 whenever there
    // is none to report.
    if (!watch->settled)
        co_return Outcome{End::StillRunning, -1};
    co_return watch->outcome;
}
