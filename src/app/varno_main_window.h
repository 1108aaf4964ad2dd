#pragma once

#include <QWidget>

class FramelessResizeGrips;
class WindowPlacementKeeper;

// The client's one top-level window: without the system title bar (the routes' frame
// draws its own), resizable from every edge, full screen on F11, quit by Ctrl+Q, and
// reopened where the user left it. Alt+Space opens the title-bar menu.
class VarnoMainWindow : public QWidget {
    Q_OBJECT
public:
    explicit VarnoMainWindow(QWidget* parent = nullptr);

    FramelessResizeGrips* resizeGrips() const { return m_grips; }
    WindowPlacementKeeper* placementKeeper() const { return m_placement; }
    // The shown frame's title-bar menu, as the window menu's key opens it.
    void openTitleBarMenu();

private:
    FramelessResizeGrips* m_grips;
    WindowPlacementKeeper* m_placement;
};
