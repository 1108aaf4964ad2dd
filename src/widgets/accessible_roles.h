#pragma once

class QWidget;

// The roles assistive technology gets for the client's own containers. A screen reader
// takes the nearest frame above the focus for the window it is in, and presents a focus
// change only while that frame is active; so the top-level window is the one frame, and
// a plain QFrame (a card, a bar), which Qt offers as a frame too, is a grouping instead
// (a separator when it is drawn as a line).
namespace accessibleRoles {

// Installs the container roles; safe to call again. Every screen calls it through the
// controls it builds, before assistive technology first asks for one of its widgets.
void install();

// Makes `window` the accessible frame of its screen: a window, active while it has the
// keyboard.
void markWindow(QWidget* window);

} // namespace accessibleRoles
