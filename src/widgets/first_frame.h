#pragma once

#include <functional>

class QWidget;

// Calls `then` once, when `screen` (or any widget in it) is first painted.
void afterFirstFrame(QWidget* screen, std::function<void()> then);
