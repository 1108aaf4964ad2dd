#pragma once

#include "core/durations.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <chrono>
#include <optional>

class Preferences;
class QTimer;
class QWidget;

// Where the user left the main window: its normal (not maximised) rectangle and
// whether it was maximised.
struct WindowPlacement {
    std::optional<QRect> normal;
    bool maximized = false;
};

namespace WindowPlacementStore {

inline constexpr const char* xKey = "desktop_window_x";
inline constexpr const char* yKey = "desktop_window_y";
inline constexpr const char* widthKey = "desktop_window_width";
inline constexpr const char* heightKey = "desktop_window_height";
inline constexpr const char* maximizedKey = "desktop_window_maximized";

// The saved placement, with the rectangle only when its title bar lies on one of
// `screens` (available geometries) far enough to be grabbed; it is shrunk to that
// screen when larger, never below `minimum`, then moved wholly onto it. Nothing when
// nothing usable is saved.
std::optional<WindowPlacement> load(const Preferences& preferences, const QList<QRect>& screens,
                                    QSize minimum);
// Throws VarnoError(Store) when the preferences cannot be written.
void save(Preferences& preferences, const QRect& normal, bool maximized);

} // namespace WindowPlacementStore

// Keeps the main window's placement in the preferences: after a move or resize has
// settled, on every change of state, and when the window closes or hides. In full screen
// it keeps the state from before full screen.
class WindowPlacementKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr Duration settleDelay = durations::placementSettle;

    explicit WindowPlacementKeeper(QWidget* window);
    ~WindowPlacementKeeper() override;

    void saveNow();
    QTimer* settleTimer() const { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QTimer* m_timer;
    bool m_shown = false; // nothing is saved before the window was first shown
};
