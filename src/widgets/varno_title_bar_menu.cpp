/*
 * Draws the title bar's menu button and opens the native title-bar menu. _HoverIconButton is a
 * 30-pixel button that fills a rounded background by its HoverFade level, draws a violet ring when
 * focused and paints a content function on top. _MenuStrokePainter supplies that content as three
 * horizontal strokes. VarnoTitleBarMenuButton wraps one such button with a delayed tooltip. A
 * click runs the _open coroutine, which builds a TitleBarMenuRequest from the current language and
 * sign-in state, sends it through a method channel anchored at the button, and runs the command
 * whose id comes back.
 */
#include "widgets/varno_title_bar_menu.h"

#include "core/config.h"
#include "i18n/interface_texts.h"
#include "platform/method_channel.h"
#include "services/client_commands.h"
#include "services/desktop_locale_service.h"
#include "widgets/delayed_tooltip.h"
#include "widgets/language_following_label.h"
#include "widgets/varno_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPen>

#include <exception>

// Strokes sit at 28%, 50% and 72% of the height and span 12.5% to 87.5% of the width; in a 16 by
// 16 box that is y = 4.48, 8 and 11.52, from x = 2 to 14. save and restore leave the caller's pen
// and hints as they were.
void _MenuStrokePainter::paint(QPainter& painter, QSizeF size) const {
    const qreal w = size.width(), h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, 1.4, Qt::SolidLine, Qt::RoundCap));
    for (const qreal y : {0.28, 0.5, 0.72})
        painter.drawLine(QPointF(0.125 * w, y * h), QPointF(0.875 * w, y * h));
    painter.restore();
}

_HoverIconButton::_HoverIconButton(QColor hoverColor, std::function<void()> action,
                                   std::function<QString()> accessibilityLabel,
                                   std::function<void(QPainter&, QSizeF)> content, QWidget* parent)
    : QAbstractButton(parent)
    , m_hoverColor(hoverColor)
    , m_content(std::move(content))
    , m_hover(new HoverFade(this, hoverFade)) {
    setFixedSize(30, 30);
    // In the frame's Tab order; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Looked up when asked, so it follows the language.
    followLanguageInAccessibleName(this, std::move(accessibilityLabel));
    // An empty action is skipped instead of being called.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void _HoverIconButton::setHoverColor(QColor color) {
    // An unchanged colour returns early, so no repaint is scheduled.
    if (color == m_hoverColor)
        return;
    m_hoverColor = color;
    update();
}

void _HoverIconButton::setContent(std::function<void(QPainter&, QSizeF)> content) {
    m_content = std::move(content);
    update();
}

void _HoverIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hover colour's alpha is scaled by the fade level: alpha 0.5 at level 0.4 draws at 0.2.
    // At level 0 nothing is drawn.
    if (m_hover->level() > 0) {
        QColor background = m_hoverColor;
        background.setAlphaF(float(background.alphaF() * m_hover->level()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(VarnoTheme::colors::violet), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring is inset by half the 1.5-pixel pen width, so the whole stroke stays inside the
        // button.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
    // The content is painted last, above the background and the ring.
    if (m_content)
        m_content(painter, QSizeF(size()));
}

void _HoverIconButton::enterEvent(QEnterEvent* event) {
    m_hover->setHovered(true);
    QAbstractButton::enterEvent(event);
}

void _HoverIconButton::leaveEvent(QEvent* event) {
    m_hover->setHovered(false);
    QAbstractButton::leaveEvent(event);
}

namespace {

// The menu glyph in a 16 by 16 box centred in the button.
std::function<void(QPainter&, QSizeF)> menuGlyph(QColor color) {
    // For a 30 by 30 button the translation is (7, 7), which centres the 16-pixel glyph.
    return [color](QPainter& painter, QSizeF box) {
        const QSizeF glyph(16, 16);
        painter.save();
        painter.translate((box.width() - glyph.width()) / 2, (box.height() - glyph.height()) / 2);
        _MenuStrokePainter(color).paint(painter, glyph);
        painter.restore();
    };
}

QColor menuHoverColor(bool dark) {
    return VarnoTheme::chromeColors(dark).hover;
}

} // namespace

VarnoTitleBarMenuButton::VarnoTitleBarMenuButton(bool dark, QColor foreground, bool showLogout,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_foreground(foreground)
    , m_showLogout(showLogout) {
    // A click starts _open and drops the returned task. The accessible name and the tooltip both
    // look up "chrome_menu" each time they are asked.
    m_button = new _HoverIconButton(
        menuHoverColor(dark), [this] { _open(); }, [] { return _t(QStringLiteral("chrome_menu")); },
        menuGlyph(foreground), this);
    m_toolTip = new DelayedToolTip(m_button, [] { return _t(QStringLiteral("chrome_menu")); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VarnoTitleBarMenuButton::setState(bool dark, QColor foreground, bool showLogout) {
    // Stored before the early return, so a sign-in change alone still reaches the next menu
    // request.
    m_showLogout = showLogout;
    if (dark == m_dark && foreground == m_foreground)
        return;
    // Keeps the old colour so that shouldRepaint can compare it with the new one.
    const _MenuStrokePainter before(m_foreground);
    m_dark = dark;
    m_foreground = foreground;
    m_button->setHoverColor(menuHoverColor(dark));
    // If only the dark flag changed, just the hover colour is updated; the glyph is rebuilt only
    // for a new foreground.
    if (_MenuStrokePainter(foreground).shouldRepaint(before))
        m_button->setContent(menuGlyph(foreground));
}

QString VarnoTitleBarMenuButton::_t(const QString& key, const QString& name) {
    return InterfaceTexts::t(DesktopLocaleService::current(), key, name);
}

TitleBarMenuRequest VarnoTitleBarMenuButton::request(QRectF anchor) const {
    // Labels are looked up on every opening, so a language change shows at once.
    const QString lang = DesktopLocaleService::current();
    const ClientCommands& commands = ClientCommands::client();
    TitleBarMenuRequest request;
    // Both calls use the TitleBar menu; the entries are filtered by the signedIn flag taken from
    // m_showLogout.
    request.labels = commands.labels(CommandMenu::TitleBar, lang);
    request.items = commands.entries(CommandMenu::TitleBar, lang, {.signedIn = m_showLogout});
    request.aboutTitle = _t(QStringLiteral("chrome_about_title"));
    // The body text, a blank line, then the version text with its name filled by the client
    // version.
    request.aboutBody = _t(QStringLiteral("chrome_about_body")) + QStringLiteral("\n\n") +
                        _t(QStringLiteral("chrome_version"), QString::fromLatin1(Config::clientVersion));
    request.showLogout = m_showLogout;
    request.dark = m_dark;
    request.anchor = anchor;
    return request;
}

QCoro::Task<> VarnoTitleBarMenuButton::_open() {
    // Not laid out yet: there is nothing to put the menu under.
    if (!m_button->isVisible() || m_button->size().isEmpty())
        co_return;
    // The anchor is the button's rectangle in window coordinates.
    const QPointF topLeft = m_button->mapTo(window(), QPointF(0, 0));
    const QVariant argument = request(QRectF(topLeft, QSizeF(m_button->size()))).toArgument();
    // What the menu offered is what may be chosen.
    const CommandContext context{.signedIn = m_showLogout};
    // The QPointer becomes null if the widget is destroyed while the menu is open, and that is
    // checked after the await.
    QPointer self(this);
    QVariant answer;
    try {
        answer = co_await MethodChannels::instance().invokeMethod(
            QString::fromLatin1(TitleBarMenuRequest::channel),
            QString::fromLatin1(TitleBarMenuRequest::method), argument);
    } catch (const std::exception&) {
        co_return; // no menu, no action, no message
    }
    if (!self || !self->isVisible())
        co_return;
    // Named first: GCC 12 destroys a conditional's temporary twice inside co_await.
    const QString id = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    co_await ClientCommands::client().run(id, CommandMenu::TitleBar, context);
}
