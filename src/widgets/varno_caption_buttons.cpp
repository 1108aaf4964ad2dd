/*
 * Builds caption buttons for a custom frame that minimise, maximise or restore, and close the
 * window. Each _WinCaptionButton paints a rounded hover background whose strength follows a
 * HoverFade, then a focus ring and a glyph from _CaptionIconPainter. It runs its stored action
 * when clicked. _WindowsWindowButtons lays the three out in a gap-free row. Its setState keeps
 * their colours and the middle button's glyph and tooltip in line with the window state.
 */
#include "widgets/varno_caption_buttons.h"

#include "i18n/interface_texts.h"
#include "services/desktop_locale_service.h"
#include "widgets/delayed_tooltip.h"
#include "widgets/language_following_label.h"
#include "widgets/varno_theme.h"
#include "widgets/window_actions.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// The button is wider than its painted box by this margin, and the box starts at x = leftMargin:
// 40 by 30 overall for a 38 by 30 box.
constexpr int leftMargin = 2;
constexpr QSize boxSize(38, 30);
constexpr qreal radius = 6;

// Scales the colour's existing alpha, so a half-transparent colour at amount 0.5 ends at a
// quarter.
QColor faded(QColor color, qreal amount) {
    color.setAlphaF(float(color.alphaF() * amount));
    return color;
}

} // namespace

_WinCaptionButton::_WinCaptionButton(QString tooltipKey, std::function<void()> action, bool isClose,
                                     bool dark, QColor foreground, _CaptionKind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_tooltipKey(std::move(tooltipKey))
    , m_isClose(isClose)
    , m_dark(dark)
    , m_foreground(foreground)
    , m_kind(kind)
    , m_hover(new HoverFade(this, hoverFade))
    , m_toolTip(new DelayedToolTip(this, [this] { return tooltipText(); })) {
    setFixedSize(boxSize.width() + leftMargin, boxSize.height());
    // In the frame's Tab order; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    // The tooltip and the accessible name both call tooltipText, which looks up m_tooltipKey again
    // each time, so they follow language changes and later setKind calls.
    followLanguageInAccessibleName(this, [this] { return tooltipText(); });
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty action makes the click do nothing.
        if (action)
            action();
    });
}

void _WinCaptionButton::setAppearance(bool dark, QColor foreground) {
    if (dark == m_dark && foreground == m_foreground)
        return;
    m_dark = dark;
    m_foreground = foreground;
    update();
}

void _WinCaptionButton::setKind(_CaptionKind kind, QString tooltipKey) {
    const _CaptionIconPainter before(m_kind, m_foreground);
    m_kind = kind;
    m_tooltipKey = std::move(tooltipKey);
    // Repaints only when the painter for the new kind differs from the old one; the key is
    // replaced either way.
    if (_CaptionIconPainter(m_kind, m_foreground).shouldRepaint(before))
        update();
}

QString _WinCaptionButton::tooltipText() const {
    return InterfaceTexts::t(DesktopLocaleService::current(), m_tooltipKey);
}

QColor _WinCaptionButton::backgroundColor() const {
    const VarnoTheme::ChromeColors colors = VarnoTheme::chromeColors(m_dark);
    // The close button uses its own hover colour, and both fade by the hover level.
    return faded(m_isClose ? colors.closeHover : colors.hover, m_hover->level());
}

void _WinCaptionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(leftMargin, 0), QSizeF(boxSize));
    if (m_hover->level() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(backgroundColor());
        painter.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(VarnoTheme::colors::violet), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
    const QSizeF glyph = _CaptionIconPainter::boxSize(m_kind);
    // Moves the origin so the glyph's box, painted from (0, 0), is centred in the button box.
    painter.translate(box.center() - QPointF(glyph.width() / 2, glyph.height() / 2));
    _CaptionIconPainter(m_kind, m_foreground).paint(painter, glyph);
}

void _WinCaptionButton::enterEvent(QEnterEvent* event) {
    m_hover->setHovered(true);
    QAbstractButton::enterEvent(event);
}

void _WinCaptionButton::leaveEvent(QEvent* event) {
    m_hover->setHovered(false);
    QAbstractButton::leaveEvent(event);
}

_WindowsWindowButtons::_WindowsWindowButtons(bool maximized, bool fullScreen, bool dark, QColor foreground,
                                             QWidget* parent)
    : QWidget(parent)
    , m_maximized(maximized)
    , m_fullScreen(fullScreen) {
    m_minimize = new _WinCaptionButton(
        QStringLiteral("win_minimize"), [] { WindowActions::minimize(); }, false, dark, foreground,
        _CaptionKind::minimize, this);
    m_maximize = new _WinCaptionButton(
        QStringLiteral("win_maximize"), [this] { onMaximizeOrRestore(); }, false, dark, foreground,
        _CaptionKind::maximize, this);
    m_close = new _WinCaptionButton(
        QStringLiteral("win_close"), [] { WindowActions::close(); }, true, dark, foreground,
        _CaptionKind::close, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setState(maximized, fullScreen, dark, foreground);
}

void _WindowsWindowButtons::setState(bool maximized, bool fullScreen, bool dark, QColor foreground) {
    m_maximized = maximized;
    m_fullScreen = fullScreen;
    for (_WinCaptionButton* button : {m_minimize, m_maximize, m_close})
        button->setAppearance(dark, foreground);
    // Shows the restore glyph and key while maximized, whatever the full-screen state.
    m_maximize->setKind(maximized ? _CaptionKind::restore : _CaptionKind::maximize,
                        maximized ? QStringLiteral("win_restore") : QStringLiteral("win_maximize"));
}

void _WindowsWindowButtons::onMaximizeOrRestore() {
    // In full screen the middle button leaves full screen instead of toggling maximise.
    if (m_fullScreen)
        WindowActions::leaveFullScreen();
    else
        WindowActions::toggleMaximized();
}
