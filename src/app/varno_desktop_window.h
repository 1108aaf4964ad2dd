#pragma once

#include "core/durations.h"

#include <QCoroTask>

#include <chrono>

namespace DesktopWindowStart {
// How long start-up waits for the window system at each stage before it goes on.
inline constexpr Duration initializeTimeout = durations::windowInitialize;
inline constexpr Duration readyTimeout = durations::windowReady;
inline constexpr Duration operationTimeout = durations::windowOperation;
} // namespace DesktopWindowStart

// Sets the main window up (1100 by 900 centred, or where the user left it; minimum 880
// by 640; white; "Varno"; no system title bar), synchronises the caption, shows and
// focuses it (unless `shown` is false: a start at log-in leaves it hidden). Never fails:
// a window system that refuses or does not answer in time leaves the rest undone and
// start-up goes on.
QCoro::Task<> initVarnoDesktopWindow(bool shown = true);
