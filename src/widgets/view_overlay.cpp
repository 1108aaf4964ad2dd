/*
 * Keeps an overlay widget placed over a view while the view moves, changes parent, hides or shows.
 * The overlay is made a sibling of the view, or a child when the view has no parent. An event
 * filter on the view places it again after each move. place stores the area in view coordinates.
 * The object is a child of the overlay, so it goes away with it.
 */
#include "widgets/view_overlay.h"

#include <QEvent>
#include <QWidget>

#include <utility>

ViewOverlay::ViewOverlay(QWidget* overlay, QWidget* view)
    : QObject(overlay)
    , m_overlay(overlay)
    , m_view(view) {
    view->installEventFilter(this);
    adoptViewParent();
}

void ViewOverlay::place(const QRect& area) {
    m_area = area;
    placeAgain();
    m_overlay->raise();
}

void ViewOverlay::placeAgain() {
    if (!m_view)
        return;
    // As a sibling, a view at (40, 60) turns the area (0, 0, 100, 20) into (40, 60, 100, 20).
    const QPoint origin = m_overlay->parentWidget() == m_view ? QPoint() : m_view->pos();
    m_overlay->setGeometry(m_area.translated(origin));
}

void ViewOverlay::adoptViewParent() {
    QWidget* parent = m_view->parentWidget() ? m_view->parentWidget() : m_view.data();
    if (m_overlay->parentWidget() == parent)
        return;
    // A widget given a new parent is hidden: it keeps the state it had.
    const bool wasHidden = m_overlay->isHidden();
    m_overlay->setParent(parent);
    placeAgain();
    if (!wasHidden) {
        m_overlay->show();
        m_overlay->raise();
    }
}

bool ViewOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view)
        return false;
    switch (event->type()) {
    case QEvent::ParentChange:
        adoptViewParent();
        break;
    case QEvent::Move:
        placeAgain();
        break;
    case QEvent::Hide:
        // As a child, the overlay already hides with the view; the flag makes Show bring the
        // overlay back only when this filter hid it.
        if (m_overlay->parentWidget() != m_view && !m_overlay->isHidden()) {
            m_hiddenWithView = true;
            m_overlay->hide();
        }
        break;
    case QEvent::Show:
        if (std::exchange(m_hiddenWithView, false)) {
            m_overlay->show();
            m_overlay->raise();
        }
        break;
    default:
        break;
    }
    return false;
}
