#pragma once

#include <functional>

class QWidget;
class VarnoApp;

// Calls `then` once, when `screen` (or any widget in it) is first painted.
void afterFirstFrame(QWidget* screen, std::function<void()> then);

// Logs, on "varno.startup", when the first frame of the splash and of each login screen
// the root shows is painted. Nothing is watched unless that category is enabled.
void traceScreenFrames(VarnoApp& root);
