#include "core/startup_trace.h"

#include "core/logging.h"

#include <QElapsedTimer>

#include <optional>

#ifdef Q_OS_LINUX
#include <QFile>

#include <ctime>
#include <unistd.h>
#endif

namespace startuptrace {

namespace {

// Started while the program's statics are set up: the earliest moment a portable
// library sees.
const QElapsedTimer loaded = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
}();

#ifdef Q_OS_LINUX
// How long ago the kernel started this process: its start time against the boot-time
// clock, which /proc counts it on.
std::optional<double> kernelProcessAge() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<qulonglong> startTicks = startTicksFromStat(stat.readAll());
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!startTicks || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - double(*startTicks) * 1000.0 / double(ticksPerSecond);
}
#endif

// Where the process start lies on the `loaded` timer's scale (zero or before).
double processStartOffset() {
#ifdef Q_OS_LINUX
    if (const std::optional<double> age = kernelProcessAge())
        return double(loaded.nsecsElapsed()) / 1e6 - *age;
#endif
    return 0.0;
}

} // namespace

std::optional<qulonglong> startTicksFromStat(const QByteArray& line) {
    // The command name in parentheses may hold spaces and parentheses; the fields after
    // its last ")" start with the state (field 3), so the start time is the 20th of them.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    constexpr qsizetype startTimeField = 22 - 3;
    if (fields.size() <= startTimeField)
        return std::nullopt;
    bool ok = false;
    const qulonglong ticks = fields.at(startTimeField).toULongLong(&ok);
    return ok ? std::optional<qulonglong>(ticks) : std::nullopt;
}

double sinceProcessStart() {
    static const double offset = processStartOffset();
    return double(loaded.nsecsElapsed()) / 1e6 - offset;
}

void mark(const char* moment) {
    if (!lcStartup().isDebugEnabled())
        return;
    qCDebug(lcStartup, "%s at %.1f ms", moment, sinceProcessStart());
}

} // namespace startuptrace
