#pragma once

#include <QCoroTask>

// The window operations behind the title bar, the caption buttons and the menu. Each
// runs on the main window through the window manager port and swallows its failures:
// a window system that refuses leaves the window as it is.
namespace WindowActions {

QCoro::Task<> minimize();
// Unmaximises a maximised window, maximises any other.
QCoro::Task<> toggleMaximized();
QCoro::Task<> leaveFullScreen();
QCoro::Task<> toggleFullScreen();
QCoro::Task<> close();
void startDragging();

} // namespace WindowActions
