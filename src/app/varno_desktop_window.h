#pragma once

#include <QCoroTask>

#include <chrono>

namespace DesktopWindowStart {
// How long start-up waits for the window system at each stage before it goes on.
inline constexpr auto initializeTimeout = std::chrono::seconds(5);
inline constexpr auto readyTimeout = std::chrono::seconds(8);
inline constexpr auto operationTimeout = std::chrono::seconds(5);
} // namespace DesktopWindowStart

// Sets the main window up (1100 by 900 centred, or where the user left it; minimum 880
// by 640; white; "Varno"; no system title bar), synchronises the caption, shows and
// focuses it (unless `shown` is false: a start at log-in leaves it hidden). Never fails:
// a window system that refuses or does not answer in time leaves the rest undone and
// start-up goes on.
QCoro::Task<> initVarnoDesktopWindow(bool shown = true);
