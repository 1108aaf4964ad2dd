/*
 * Saves and restores the main window's normal rectangle and maximised flag under five preference
 * keys. WindowPlacementStore reads the keys and keeps a saved rectangle only if it can be fitted
 * onto a screen that holds enough of its title bar; it also writes the keys back.
 * WindowPlacementKeeper filters the window's events. After the first Show, moves, resizes and
 * state changes restart a single-shot timer that calls saveNow, while close and hide save at once,
 * as does the destructor when a save is still pending.
 */
#include "app/window_placement.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/window_manager.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <exception>

namespace WindowPlacementStore {

namespace {

// Enough of the title bar on a screen to take hold of it with the pointer.
constexpr int grabStripHeight = 48;
constexpr QSize grabbable(120, 24);

// A missing or non-numeric value gives nothing rather than zero, because toInt reports the failure
// through ok.
std::optional<int> integer(const Preferences& preferences, const char* key) {
    bool ok = false;
    const int value = preferences.value(QString::fromLatin1(key)).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<QRect> fitted(QRect saved, const QList<QRect>& screens, QSize minimum) {
    // The strip is the top grabStripHeight pixels across the saved width. E.g. a 600-wide window
    // at x -500 keeps only 100 pixels of strip on a screen starting at x 0, which is under 120, so
    // that screen is skipped.
    const QRect strip(saved.topLeft(), QSize(saved.width(), grabStripHeight));
    for (const QRect& screen : screens) {
        const QRect held = strip.intersected(screen);
        if (held.width() < grabbable.width() || held.height() < grabbable.height())
            continue;
        // The first screen that qualifies is used. The size is capped at the screen but then
        // raised to minimum, so minimum wins when the screen is smaller.
        saved.setSize(saved.size().boundedTo(screen.size()).expandedTo(minimum));
        // Then wholly onto that screen, so the caption buttons and the edges can be reached.
        saved.moveLeft(std::clamp(saved.left(), screen.left(),
                                  std::max(screen.left(), screen.right() - saved.width() + 1)));
        // The upper bound is the last left or top that keeps the window inside the screen.
        // std::max keeps the bounds ordered, as std::clamp requires, when the window is larger
        // than the screen.
        saved.moveTop(std::clamp(saved.top(), screen.top(),
                                 std::max(screen.top(), screen.bottom() - saved.height() + 1)));
        return saved;
    }
    return std::nullopt;
}

} // namespace

std::optional<WindowPlacement> load(const Preferences& preferences, const QList<QRect>& screens,
                                    QSize minimum) {
    const QVariant maximized = preferences.value(QString::fromLatin1(maximizedKey));
    WindowPlacement placement;
    // An absent maximised key counts as not maximised.
    placement.maximized = maximized.isValid() && maximized.toBool();
    const auto x = integer(preferences, xKey), y = integer(preferences, yKey);
    const auto w = integer(preferences, widthKey), h = integer(preferences, heightKey);
    // A rectangle is tried only when all four numbers are present and the size is positive.
    if (x && y && w && h && *w > 0 && *h > 0)
        placement.normal = fitted(QRect(*x, *y, *w, *h), screens, minimum);
    // A maximised flag alone still returns a placement, so the window opens maximised at its
    // default rectangle.
    if (!placement.normal && !placement.maximized)
        return std::nullopt;
    return placement;
}

void save(Preferences& preferences, const QRect& normal, bool maximized) {
    preferences.setValue(QString::fromLatin1(xKey), normal.x());
    preferences.setValue(QString::fromLatin1(yKey), normal.y());
    preferences.setValue(QString::fromLatin1(widthKey), normal.width());
    preferences.setValue(QString::fromLatin1(heightKey), normal.height());
    preferences.setValue(QString::fromLatin1(maximizedKey), maximized);
}

} // namespace WindowPlacementStore

namespace {

// The window manager port knows when it was asked for full screen from a maximised
// window; the state changes seen here may pass through the normal state on the way.
bool windowManagerRestoresMaximized() {
    const WindowManager* manager = Platform::instance().windowManager;
    return manager && manager->maximizedBeforeFullScreen();
}

} // namespace

WindowPlacementKeeper::WindowPlacementKeeper(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    m_timer->setInterval(settleDelay);
    connect(m_timer, &QTimer::timeout, this, &WindowPlacementKeeper::saveNow);
    window->installEventFilter(this);
}

WindowPlacementKeeper::~WindowPlacementKeeper() {
    if (m_timer->isActive())
        saveNow();
}

bool WindowPlacementKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        m_shown = true;
        break;
    case QEvent::WindowStateChange:
    case QEvent::Move:
    case QEvent::Resize:
        // Each event restarts the timer, so a drag is saved once, settleDelay after its last move.
        if (m_shown)
            m_timer->start();
        break;
    case QEvent::Close:
    case QEvent::Hide:
        if (m_shown)
            saveNow();
        break;
    default:
        break;
    }
    return false;
}

void WindowPlacementKeeper::saveNow() {
    m_timer->stop();
    Preferences* preferences = Platform::instance().preferences;
    if (!m_window || !preferences)
        return;
    // normalGeometry is the restore rectangle while the window is maximised or full screen; when
    // it is invalid, the current geometry is saved instead.
    const QRect normal =
        m_window->normalGeometry().isValid() ? m_window->normalGeometry() : m_window->geometry();
    try {
        // Full screen is not kept: the next start opens as the window was before it.
        const Qt::WindowStates state = m_window->windowState();
        // Full screen entered from a maximised window is saved as maximised, and otherwise as
        // normal.
        const bool maximized =
            (state & Qt::WindowMaximized) ||
            ((state & Qt::WindowFullScreen) && windowManagerRestoresMaximized());
        WindowPlacementStore::save(*preferences, normal, maximized);
    } catch (const std::exception&) {
        // The next start opens at the usual place.
        logIgnored(lcApp, "keeping the window's place");
    }
}
