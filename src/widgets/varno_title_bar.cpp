/*
 * Builds the window's title bar as one row: a logo, the menu button, a stretching empty area and
 * the caption buttons, over a chrome background with a 1-pixel bottom line. The bar filters mouse
 * events from the logo and the empty area, turning a left drag past the platform's drag distance
 * into a window-system move and a left double click into a maximise toggle. setState looks up the
 * chrome colours for the dark flag, hands them to every child and resets the side margins; the
 * constructor ends by calling it, so the first state takes the same path as later ones.
 */
#include "widgets/varno_title_bar.h"

#include "widgets/varno_caption_buttons.h"
#include "widgets/varno_theme.h"
#include "widgets/varno_title_bar_menu.h"
#include "widgets/window_actions.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include <cmath>
#include <numbers>

namespace {

// The application logo at 22 px with rounded corners, or a rounded hexagon in the
// foreground colour when the image cannot be loaded.
class TitleBarLogo : public QWidget {
public:
    // If the resource cannot be loaded, m_image stays null and paintEvent draws the hexagon
    // instead.
    explicit TitleBarLogo(QWidget* parent)
        : QWidget(parent)
        , m_image(QString::fromLatin1(VarnoTitleBar::logoAsset)) {
        setFixedSize(VarnoTitleBar::logoSize, VarnoTitleBar::logoSize);
    }
    // The colour is used only by the hexagon fallback.
    void setForeground(QColor color) {
        m_foreground = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF box(rect());
        // The image is clipped to a rounded rectangle of radius 6 and drawn from the cached
        // pixmap, whose device pixel ratio makes it cover the 22 logical pixels.
        if (!m_image.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(box, 6, 6);
            painter.setClipPath(clip);
            painter.drawPixmap(QPointF(0, 0), scaledImage(devicePixelRatioF()));
            return;
        }
        painter.setPen(QPen(m_foreground, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel inset keeps the 1.8-pixel stroke inside the widget so no edge is cut off.
        painter.drawPath(roundedHexagon(box.adjusted(2, 2, -2, -2)));
    }

private:
    // Scaled down once per pixel ratio with area filtering; a 256 px image drawn
    // straight at 22 px would alias.
    QPixmap scaledImage(qreal ratio) {
        // Rescaled when nothing is cached or the screen's ratio changed; at ratio 1.5 the side is
        // qRound(22 × 1.5) = 33 device pixels.
        if (m_scaled.isNull() || !qFuzzyCompare(m_scaled.devicePixelRatio(), ratio)) {
            const int side = qRound(VarnoTitleBar::logoSize * ratio);
            m_scaled = m_image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaled.setDevicePixelRatio(ratio);
        }
        return m_scaled;
    }

    static QPainterPath roundedHexagon(QRectF box) {
        QList<QPointF> corners;
        const QPointF c = box.center();
        const qreal r = box.width() / 2;
        for (int i = 0; i < 6; ++i) {
            // Starting at -90 degrees puts the first corner straight above the centre, because y
            // grows downward; the radius is half the width, so the top and bottom corners touch
            // the box. With the 18-pixel box, r is 9.
            const qreal angle = (60.0 * i - 90.0) * std::numbers::pi / 180.0;
            corners << c + QPointF(r * std::cos(angle), r * std::sin(angle));
        }
        // Each corner is cut by a quadratic curve between the midpoints of its edges'
        // ends, which rounds it.
        const auto towards = [](QPointF from, QPointF to, qreal t) {
            return from + (to - from) * t;
        };
        QPainterPath path;
        for (int i = 0; i < 6; ++i) {
            const QPointF prev = corners[(i + 5) % 6], at = corners[i], next = corners[(i + 1) % 6];
            // The curve starts and ends 22% of the way along the two edges from the corner, with
            // the corner as the control point, so a straight stretch is left in the middle of each
            // edge.
            const QPointF in = towards(at, prev, 0.22), out = towards(at, next, 0.22);
            // Later corners draw the straight edge from the previous curve's end to this curve's
            // start.
            if (i == 0)
                path.moveTo(in);
            else
                path.lineTo(in);
            path.quadTo(at, out);
        }
        // Closing adds the last straight edge, from corner 5's curve back to corner 0's start.
        path.closeSubpath();
        return path;
    }

    QPixmap m_image;
    QPixmap m_scaled;
    QColor m_foreground;
};

} // namespace

VarnoTitleBar::VarnoTitleBar(bool maximized, bool fullScreen, bool compact, bool dark, bool showLogout,
                             QWidget* parent)
    : QWidget(parent)
    , m_dark(dark) {
    const VarnoTheme::ChromeColors colors = VarnoTheme::chromeColors(dark);
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* logo = new TitleBarLogo(this);
    logo->setForeground(colors.foreground);
    m_logo = logo;
    m_menu = new VarnoTitleBarMenuButton(dark, colors.foreground, showLogout, this);
    m_dragArea = new QWidget(this);
    m_dragArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_buttons = new _WindowsWindowButtons(maximized, fullScreen, dark, colors.foreground, this);

    // The drag area takes stretch factor 1, so it absorbs all spare width and pushes the caption
    // buttons to the right edge.
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->addWidget(m_logo);
    row->addSpacing(6);
    row->addWidget(m_menu);
    row->addWidget(m_dragArea, 1);
    row->addWidget(m_buttons);
    // Only the logo and the drag area are filtered; the menu and caption buttons keep their own
    // clicks.
    m_logo->installEventFilter(this);
    m_dragArea->installEventFilter(this);
    // This has to come after the layout exists, since setState sets its margins.
    setState(maximized, fullScreen, compact, dark, showLogout);
}

void VarnoTitleBar::setState(bool maximized, bool fullScreen, bool compact, bool dark, bool showLogout) {
    const VarnoTheme::ChromeColors colors = VarnoTheme::chromeColors(dark);
    m_dark = dark;
    // Compact gives 6 pixels on both sides; otherwise 12 on the left and 10 on the right.
    layout()->setContentsMargins(compact ? 6 : 12, 0, compact ? 6 : 10, 0);
    // The constructor always creates m_logo as a TitleBarLogo, so the cast matches.
    static_cast<TitleBarLogo*>(m_logo)->setForeground(colors.foreground);
    m_menu->setState(dark, colors.foreground, showLogout);
    m_buttons->setState(maximized, fullScreen, dark, colors.foreground);
    update();
}

QMargins VarnoTitleBar::sideMargins() const {
    return layout()->contentsMargins();
}

void VarnoTitleBar::paintEvent(QPaintEvent*) {
    const VarnoTheme::ChromeColors colors = VarnoTheme::chromeColors(m_dark);
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors.border);
}

// The watched object is not checked: the filter is installed only on the logo and the drag area.
bool VarnoTitleBar::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press with any other button clears the flag, so only a left drag moves the window.
        m_pressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        m_pressedAt = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        break;
    case QEvent::MouseMove: {
        // The move starts with the drag, not with the press, and only past the platform's
        // drag distance: a click or a jittery double click never hands the pointer to the
        // window system.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Manhattan length: a move of 3 pixels right and 4 down counts as 7.
        const int moved = (mouse->globalPosition().toPoint() - m_pressedAt).manhattanLength();
        if (m_pressed && (mouse->buttons() & Qt::LeftButton) &&
            moved >= QGuiApplication::styleHints()->startDragDistance()) {
            // Cleared before the move starts, so later move events from the same press do not
            // start it again.
            m_pressed = false;
            WindowActions::startDragging();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::MouseButtonDblClick:
        m_pressed = false;
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            WindowActions::toggleMaximized();
        // The double click is consumed; every other event returns false and still reaches the logo
        // or drag area.
        return true;
    default:
        break;
    }
    return false;
}
