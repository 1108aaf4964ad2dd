/*
 * Puts eight transparent child widgets, one for each edge and corner, over a frameless window and
 * keeps them laid out and on top. Pressing the left button on a grip first asks the window system
 * to run the resize. If it cannot, the grip follows the mouse itself, starting from the geometry
 * and pointer position recorded at the press. The filter on the window places the grips again on
 * resize, state change and show, and raises them when another child widget is added.
 */
#include "widgets/frameless_resize_grips.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

// This order is the order of m_grips, and grip() finds a grip by matching against it.
constexpr Qt::Edges allEdges[] = {
    Qt::TopEdge,
    Qt::BottomEdge,
    Qt::LeftEdge,
    Qt::RightEdge,
    Qt::TopEdge | Qt::LeftEdge,
    Qt::TopEdge | Qt::RightEdge,
    Qt::BottomEdge | Qt::LeftEdge,
    Qt::BottomEdge | Qt::RightEdge,
};

Qt::CursorShape cursorFor(Qt::Edges edges) {
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    // Any other single edge: left or right gets the horizontal cursor, top or bottom the vertical
    // one.
    return edges & (Qt::LeftEdge | Qt::RightEdge) ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

// One grip. Transparent: it only takes the pointer.
class Grip : public QWidget {
public:
    Grip(Qt::Edges edges, QWidget* window)
        : QWidget(window)
        , m_edges(edges) {
        setCursor(cursorFor(edges));
        setAttribute(Qt::WA_NoSystemBackground);
    }
    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        QWindow* handle = window()->windowHandle();
        // m_following is set only when there is no native window or the system resize was not
        // started, so mouse moves act only in that case.
        m_following = !(handle && handle->startSystemResize(m_edges));
        m_pointerStart = event->globalPosition().toPoint();
        m_geometryStart = window()->geometry();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_following && (event->buttons() & Qt::LeftButton))
            follow(event->globalPosition().toPoint() - m_pointerStart);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_following = false; }

private:
    // The dragged edges move with the pointer; the opposite ones stay, and the window
    // never gets smaller than its minimum.
    void follow(QPoint delta) {
        QWidget* w = window();
        const QSize minimum = w->minimumSize();
        QRect r = m_geometryStart;
        if (m_edges & Qt::LeftEdge)
            r.setLeft(std::min(r.left() + delta.x(), r.right() - minimum.width() + 1));
        if (m_edges & Qt::RightEdge)
            r.setRight(std::max(r.right() + delta.x(), r.left() + minimum.width() - 1));
        if (m_edges & Qt::TopEdge)
            r.setTop(std::min(r.top() + delta.y(), r.bottom() - minimum.height() + 1));
        if (m_edges & Qt::BottomEdge)
            r.setBottom(std::max(r.bottom() + delta.y(), r.top() + minimum.height() - 1));
        w->setGeometry(r);
    }

    Qt::Edges m_edges;
    bool m_following = false;
    QPoint m_pointerStart;
    QRect m_geometryStart;
};

} // namespace

FramelessResizeGrips::FramelessResizeGrips(QWidget* window)
    : QObject(window)
    , m_window(window) {
    for (std::size_t i = 0; i < m_grips.size(); ++i)
        m_grips[i] = new Grip(allEdges[i], window);
    window->installEventFilter(this);
    place();
}

QWidget* FramelessResizeGrips::grip(Qt::Edges edges) const {
    for (std::size_t i = 0; i < m_grips.size(); ++i)
        if (allEdges[i] == edges)
            return m_grips[i];
    return nullptr;
}

bool FramelessResizeGrips::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show:
            place();
            break;
        case QEvent::ChildAdded:
            // A route's content is added later and would cover the grips.
            if (static_cast<QChildEvent*>(event)->child()->isWidgetType())
                for (QWidget* grip : m_grips)
                    grip->raise();
            break;
        default:
            break;
        }
    }
    return false;
}

void FramelessResizeGrips::place() {
    if (!m_window)
        return;
    // The grips hide while the window is maximised or in full screen, and show again on the next
    // state change.
    const bool active = !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const int w = m_window->width(), h = m_window->height(), t = thickness;
    for (QWidget* widget : m_grips) {
        const Qt::Edges edges = static_cast<Grip*>(widget)->edges();
        // Corners take the t-square at each corner and edges run between them: for t = 5, the top
        // grip of a 100-wide window starts at x 5 and is 90 long.
        const int x = edges & Qt::LeftEdge ? 0 : edges & Qt::RightEdge ? w - t : t;
        const int y = edges & Qt::TopEdge ? 0 : edges & Qt::BottomEdge ? h - t : t;
        const int gw = edges & (Qt::LeftEdge | Qt::RightEdge) ? t : w - 2 * t;
        const int gh = edges & (Qt::TopEdge | Qt::BottomEdge) ? t : h - 2 * t;
        widget->setGeometry(x, y, gw, gh);
        widget->setVisible(active);
        widget->raise();
    }
}
