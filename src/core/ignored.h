#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

// Failures that are ignored on purpose (background work, page scripts, native calls) are
// ignored this one way: logged in their category, then dropped.
using LogCategory = const QLoggingCategory& (*)();

// Call inside a catch block: logs "<what> failed: <reason>" for the exception in flight.
void logIgnored(LogCategory category, const char* what);

// Awaits `task`; a failure is logged and goes no further.
QCoro::Task<> ignoreFailure(QCoro::Task<> task, LogCategory category, const char* what);
