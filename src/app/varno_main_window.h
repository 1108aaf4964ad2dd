#pragma once

#include <QWidget>

class FramelessResizeGrips;
class WindowPlacementKeeper;

// The client's one top-level window: without the system title bar (the routes' frame
// draws its own), resizable from every edge, full screen on F11, closed by Ctrl+Q, and
// reopened where the user left it.
class VarnoMainWindow : public QWidget {
    Q_OBJECT
public:
    explicit VarnoMainWindow(QWidget* parent = nullptr);

    FramelessResizeGrips* resizeGrips() const { return m_grips; }
    WindowPlacementKeeper* placementKeeper() const { return m_placement; }

private:
    FramelessResizeGrips* m_grips;
    WindowPlacementKeeper* m_placement;
};
