#pragma once

#include <QByteArray>

#include <optional>

// Moments of the start-up, logged on "varno.startup" (silent unless enabled, e.g.
// QT_LOGGING_RULES="varno.startup.debug=true") as "<moment> at <ms> ms", the time since
// the process started on a monotonic clock. bench/startup.py reads them.
namespace startuptrace {

// Milliseconds since the process started (since this library was loaded where the
// system does not tell when the process started).
double sinceProcessStart();

void mark(const char* moment);

// The start time (field 22, clock ticks after boot) in a line of /proc/<pid>/stat; none
// when the line does not have it.
std::optional<qulonglong> startTicksFromStat(const QByteArray& line);

} // namespace startuptrace
