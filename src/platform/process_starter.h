#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

// Starts programs. Every argument reaches the program as it is, never through a shell.
class ProcessStarter {
public:
    enum class End {
        FailedToStart, // no such program, or it could not be run
        Exited,        // ended on its own; see exitCode
        Crashed,
        StillRunning, // still running when the wait ended; it is left to run
    };
    struct Outcome {
        End end = End::FailedToStart;
        int exitCode = -1;
    };

    virtual ~ProcessStarter() = default;
    // Starts `program` and waits at most `limit` for it to end.
    virtual QCoro::Task<Outcome> run(QString program, QStringList arguments,
                                     std::chrono::milliseconds limit) = 0;
};
