/*
 * Shared pieces of the sign-in screens: one-colour line icons rendered from SVG, live regions that
 * assistive technology hears, field decorations (a leading icon, a password hint, a reveal eye), a
 * button that swaps its face for a progress ring, two segmented tabs and an error banner. Icons
 * flow from lineIcon through lineIconPixmap to iconBody. markLiveRegion hangs a RegionMarker child
 * on a widget and installs an accessibility factory once. The factory then gives marked widgets a
 * RegionInterface. A region is announced when it is shown (via the marker's event filter) or when
 * announceLiveRegion is called. The error banner uses both paths: it marks itself as an Alert and
 * announces on each new message.
 */
#include "widgets/varno_controls.h"

#include "widgets/accessible_events.h"
#include "widgets/accessible_roles.h"
#include "widgets/varno_brand_loader.h"
#include "widgets/varno_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionFrame>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>
#include <QtMath>

namespace {

// Returns only the inner SVG elements, laid out for a 24 by 24 viewBox; stroke, colour and line
// joins come from the wrapper in lineIconPixmap.
QByteArray iconBody(LineIcon icon) {
    switch (icon) {
    case LineIcon::Mail:
        return R"(<rect x="3" y="5" width="18" height="14" rx="2.5"/><path d="M3.5 7l8.5 6 8.5-6"/>)";
    case LineIcon::Lock:
        return R"(<rect x="4.5" y="10.5" width="15" height="10.5" rx="2.5"/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3"/><path d="M12 14.5v2.5"/>)";
    case LineIcon::Person:
        return R"(<circle cx="12" cy="8" r="4"/><path d="M4 20.5c0-3.9 3.6-6.5 8-6.5s8 2.6 8 6.5"/>)";
    case LineIcon::PersonAdd:
        return R"(<circle cx="10" cy="8" r="4"/><path d="M2.5 20.5c0-3.9 3.4-6.5 7.5-6.5 1.6 0 3 .4 4.2 1.1"/><path d="M19 13.5v7M15.5 17h7"/>)";
    case LineIcon::Shield:
        return R"(<path d="M12 3l7.5 3v5.5c0 4.8-3.2 8.3-7.5 9.5-4.3-1.2-7.5-4.7-7.5-9.5V6z"/><path d="M9 12l2.2 2.2L15.5 10"/>)";
    case LineIcon::Eye:
        return R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z"/><circle cx="12" cy="12" r="3"/>)";
    case LineIcon::EyeOff:
        return R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z"/><circle cx="12" cy="12" r="3"/><path d="M4 4l16 16"/>)";
    case LineIcon::Login:
        return R"(<path d="M14 3.5h4a2.5 2.5 0 0 1 2.5 2.5v12a2.5 2.5 0 0 1-2.5 2.5h-4"/><path d="M10 16.5l4.5-4.5L10 7.5"/><path d="M14.5 12H3.5"/>)";
    case LineIcon::Error:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5"/><path d="M12 16.5v.01"/>)";
    }
    // Reached only for a value outside the enum; the wrapper then holds no shapes and the pixmap
    // stays fully transparent.
    return {};
}

} // namespace

// The colour goes in as #rrggbb, so its alpha is dropped. The canvas is size times the ratio in
// device pixels, rounded up: size 18 at ratio 1.25 gives qCeil(22.5) = 23 pixels.
QPixmap lineIconPixmap(LineIcon icon, QColor color, int size, qreal devicePixelRatio) {
    const QByteArray svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"" +
        color.name(QColor::HexRgb).toLatin1() +
        "\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" + iconBody(icon) +
        "</svg>";
    QSvgRenderer renderer(svg);
    const int pixels = qCeil(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    // A new QPixmap's contents are undefined, so it is cleared before the SVG strokes are drawn
    // over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    // Setting the ratio makes the pixmap report a logical size of about `size`, so painters draw
    // it at icon size, not at its pixel size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

// Holds a 1x and a 2x rendering; QIcon::pixmap picks or scales one of these for the size and ratio
// a caller asks for.
QIcon lineIcon(LineIcon icon, QColor color, int size) {
    QIcon result;
    for (qreal ratio : {1.0, 2.0})
        result.addPixmap(lineIconPixmap(icon, color, size, ratio));
    return result;
}

// --- live regions ---

namespace {

// The marker is found among the region's direct children by this object name.
const QString markerName = QStringLiteral("varnoLiveRegion");

// Declared ahead because RegionMarker's event filter calls it before its definition.
void announceRegion(QWidget* widget, bool inViewAlready);

// Kept as a child of the region: its kind, its text, and the watch on its showing.
class RegionMarker : public QObject {
public:
    // Parented to the region, so the marker and its filter are destroyed with the widget they
    // watch.
    RegionMarker(QWidget* region, LiveRegion kind, std::function<QString()> text)
        : QObject(region)
        , kind(kind)
        , text(std::move(text)) {
        setObjectName(markerName);
        region->installEventFilter(this);
    }
    LiveRegion kind;
    std::function<QString()> text;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt itself tells assistive technology that the region came into view.
        if (event->type() == QEvent::Show)
            announceRegion(static_cast<QWidget*>(watched), false);
        // Returning false lets the Show event go on to the widget unchanged.
        return false;
    }
};

// Looks only at direct children; returns null for an unmarked widget.
RegionMarker* markerOf(const QObject* object) {
    return object->findChild<RegionMarker*>(markerName, Qt::FindDirectChildrenOnly);
}

// Gives a marked widget the Notification role and a name that is read from the marker's callback.
class RegionInterface : public QAccessibleWidget {
public:
    RegionInterface(QWidget* widget, const RegionMarker* marker)
        : QAccessibleWidget(widget, QAccessible::Notification)
        , m_marker(marker) {}

    // The callback is called on every Name request, so the name follows the current text; with no
    // callback, or once the marker is gone, the widget's usual text is used.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && m_marker && m_marker->text)
            return m_marker->text();
        return QAccessibleWidget::text(t);
    }

private:
    // A QPointer, so it reads as null rather than dangling if the marker is deleted before this
    // interface.
    QPointer<const RegionMarker> m_marker;
};

// Qt asks this factory about objects it needs interfaces for; returning null for non-widgets and
// unmarked widgets leaves those to Qt's other factories and defaults. The class name argument is
// not used.
QAccessibleInterface* regions(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    const RegionMarker* marker = widget ? markerOf(widget) : nullptr;
    return marker ? new RegionInterface(widget, marker) : nullptr;
}

} // namespace

void markLiveRegion(QWidget* widget, LiveRegion kind, std::function<QString()> text) {
    // A function-local static is initialised once, so the factory is installed only on the first
    // call in the process.
    static const bool installed = [] {
        QAccessible::installFactory(regions);
        return true;
    }();
    Q_UNUSED(installed);
    accessibleRoles::install();
    // Marking a widget again replaces its kind and text on the existing marker; this keeps one
    // marker per widget, which markerOf relies on.
    if (RegionMarker* marker = markerOf(widget)) {
        marker->kind = kind;
        marker->text = std::move(text);
        return;
    }
    // Owned by the widget through the QObject parent set in the constructor.
    new RegionMarker(widget, kind, std::move(text));
}

namespace {

// Stays silent for a null, unmarked or hidden widget, and for a region whose callback returns
// empty text; a marker with no callback still announces. NameChanged goes first so the reader
// fetches the new name before the alert.
void announceRegion(QWidget* widget, bool inViewAlready) {
    const RegionMarker* marker = widget ? markerOf(widget) : nullptr;
    // An emptied region has nothing to say.
    if (!marker || !widget->isVisible() || (marker->text && marker->text().isEmpty()))
        return;
    QAccessibleEvent named(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    if (inViewAlready) {
        // A screen reader speaks a notification as it comes into view (an alert event it
        // may ignore): a region with news comes into view again.
        QAccessibleEvent hidden(widget, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
        QAccessibleEvent shown(widget, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    // The alert comes last, after the name and any hide/show pair.
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace

void announceLiveRegion(QWidget* widget) {
    // True, because this path is for a region that is already showing; the hide/show pair makes a
    // reader treat it as newly shown.
    announceRegion(widget, true);
}

// --- field decorations ---

namespace {

// The size a field draws its side icons at (the style's small icon), as its own icon
// buttons would.
int fieldIconSize(const QWidget* field) {
    // Passing the field lets the style return a metric for that widget.
    return field->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, field);
}

// The action is parented to the field, so the field owns it, and QLineEdit places the action's
// widget at the given side.
void addSideWidget(QLineEdit* field, QWidget* widget, QLineEdit::ActionPosition position) {
    auto* action = new QWidgetAction(field);
    action->setDefaultWidget(widget);
    field->addAction(action, position);
}

} // namespace

// The label ignores the mouse, so clicks on the icon fall through to the field; its transparent
// background keeps field stylesheets from painting a box behind it.
void addFieldIcon(QLineEdit* field, LineIcon icon, QColor color) {
    auto* image = new QLabel;
    const int size = fieldIconSize(field);
    // lineIcon renders at its default size; pixmap() then scales to the style's small icon size at
    // the field's ratio.
    image->setPixmap(lineIcon(icon, color).pixmap(QSize(size, size), field->devicePixelRatioF()));
    image->setAlignment(Qt::AlignCenter);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->setStyleSheet(QStringLiteral("background: transparent;"));
    addSideWidget(field, image, QLineEdit::LeadingPosition);
}

VarnoPasswordField::VarnoPasswordField(QWidget* parent)
    : QLineEdit(parent) {
    installAccessibleEventMending();
}

// Repaints only when the hint actually changes.
void VarnoPasswordField::setHint(const QString& hint) {
    if (hint == m_hint)
        return;
    m_hint = hint;
    update();
}

void VarnoPasswordField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    // The hint is drawn over the base painting, and only while a hint exists and the field is
    // empty.
    if (m_hint.isEmpty() || !text().isEmpty())
        return;
    // Where the field would draw a placeholder: its contents, after the leading icons
    // and the line's own 2 px.
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect line = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    int leading = textMargins().left(), trailing = textMargins().right();
    // Each visible side widget pushes the text area inward. One whose centre is left of the middle
    // counts as leading, up to its right edge. Otherwise it is trailing, from its left edge. In a
    // 300 px field, a reveal button at x 264 gives trailing = 300 - 264 = 36.
    for (QAction* action : actions()) {
        auto* widgetAction = qobject_cast<QWidgetAction*>(action);
        QWidget* side = widgetAction ? widgetAction->defaultWidget() : nullptr;
        if (!side || side->isHidden())
            continue;
        if (side->geometry().center().x() < width() / 2)
            leading = std::max(leading, side->geometry().right() + 1);
        else
            trailing = std::max(trailing, width() - side->geometry().left());
    }
    line.adjust(leading + 2, 0, -trailing - 2, 0);
    const QFontMetrics metrics = fontMetrics();
    // Centres one text line and rounds up: a 36 px contents height with a 17 px font gives (36 -
    // 17 + 1) / 2 = 10.
    const int top = line.y() + (line.height() - metrics.height() + 1) / 2;
    const QRect textLine(line.x(), top, line.width(), metrics.height());
    QPainter painter(this);
    // The clip keeps the hint off the side widgets, and the elided text ends in an ellipsis when
    // it is too long.
    painter.setClipRect(line);
    painter.setPen(palette().placeholderText().color());
    // Uses the field's own alignment, so the hint sits where typed text would start.
    painter.drawText(textLine, int(alignment()),
                     metrics.elidedText(m_hint, Qt::ElideRight, textLine.width()));
}

VarnoRevealButton::VarnoRevealButton(QColor color, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color) {
    // Checked means shown; paintEvent draws EyeOff while checked.
    setCheckable(true);
    // Tab focus only: a mouse click does not take focus away from the field.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void VarnoRevealButton::attachTo(QLineEdit* field) {
    addSideWidget(field, this, QLineEdit::TrailingPosition);
}

QSize VarnoRevealButton::sizeHint() const {
    const int icon = fieldIconSize(this);
    // Leaves 3 px beside the icon on each side and 1 px above and below: a 16 px small icon gives
    // 22 by 18.
    return {icon + 6, icon + 2};
}

void VarnoRevealButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int size = fieldIconSize(this);
    const QPixmap glyph = lineIcon(isChecked() ? LineIcon::EyeOff : LineIcon::Eye, m_color)
                              .pixmap(QSize(size, size), devicePixelRatioF());
    QRect box(QPoint(0, 0), QSize(size, size));
    box.moveCenter(rect().center());
    painter.drawPixmap(box, glyph);
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(VarnoTheme::colors::violet), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 px pen, so the focus ring's stroke stays inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
}

// --- VarnoContentButton ---

VarnoContentButton::VarnoContentButton(QColor ringColor, QWidget* parent)
    : QPushButton(parent)
    , m_row(new QHBoxLayout(this))
    , m_icon(new QLabel(this))
    , m_label(new QLabel(this))
    , m_ring(new VarnoProgressRing(18, 2.0, ringColor, this)) {
    // The stretches on both ends centre whatever is visible; the order is stretch, icon, label,
    // ring, stretch.
    m_row->setContentsMargins(12, 0, 12, 0);
    m_row->setSpacing(10);
    m_row->addStretch(1);
    m_row->addWidget(m_icon);
    m_row->addWidget(m_label);
    m_row->addWidget(m_ring);
    m_row->addStretch(1);
    // The children ignore the mouse, so presses anywhere on the face reach the button.
    for (QWidget* w :
         {static_cast<QWidget*>(m_icon), static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_ring)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setObjectName(QStringLiteral("buttonLabel"));
    m_label->setStyleSheet(QStringLiteral("background: transparent; color: inherit;"));
    m_icon->setStyleSheet(QStringLiteral("background: transparent;"));
    // Both start hidden: the ring shows only while loading, and the icon shows once setContent
    // gives it a pixmap.
    m_ring->hide();
    m_icon->hide();
    setCursor(Qt::PointingHandCursor);
}

void VarnoContentButton::setContent(const QString& label, const QPixmap& icon) {
    m_label->setText(label);
    // The accessible name follows the label, so the button stays named while loading hides the
    // label.
    setAccessibleName(label);
    m_icon->setPixmap(icon);
    m_icon->setVisible(!icon.isNull() && !m_loading);
}

void VarnoContentButton::setLeading(QWidget* widget) {
    m_leading = widget;
    widget->setParent(this);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Index 1 is just after the leading stretch, which puts the widget in front of the icon and
    // label.
    m_row->insertWidget(1, widget);
    widget->setVisible(!m_loading);
}

// Loading hides the label, icon and leading widget and shows only the ring. Leaving it brings the
// icon back only if it holds a pixmap.
void VarnoContentButton::setLoading(bool loading) {
    m_loading = loading;
    m_label->setVisible(!loading);
    m_icon->setVisible(!loading && m_icon->pixmap().isNull() == false);
    if (m_leading)
        m_leading->setVisible(!loading);
    m_ring->setVisible(loading);
}

QString VarnoContentButton::label() const {
    return m_label->text();
}

// --- VarnoSegmentedTabs ---

VarnoSegmentedTabs::VarnoSegmentedTabs(QWidget* parent)
    : QWidget(parent)
    , m_first(new QPushButton(this))
    , m_second(new QPushButton(this))
    , m_slide(new QVariantAnimation(this)) {
    // 44 px tall; the 4 px inset leaves 36 px for the tab buttons and the pill.
    setFixedHeight(44);
    for (QPushButton* button : {m_first, m_second}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
    }
    // A click only emits tabClicked; the selection moves only when the owner calls setCurrent.
    connect(m_first, &QPushButton::clicked, this, [this] { Q_EMIT tabClicked(0); });
    connect(m_second, &QPushButton::clicked, this, [this] { Q_EMIT tabClicked(1); });
    m_slide->setDuration(200);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step stores the pill's position and repaints; 0.5 places the pill halfway
    // between the tabs.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pill = value.toReal();
        update();
    });
    restyle();
}

void VarnoSegmentedTabs::setLabels(const QString& first, const QString& second) {
    m_first->setText(first);
    m_second->setText(second);
}

void VarnoSegmentedTabs::setCurrent(int index) {
    if (index == m_current)
        return;
    m_current = index;
    m_slide->stop();
    // Starting from the pill's current position lets an interrupted slide turn back from where it
    // is instead of jumping.
    m_slide->setStartValue(m_pill);
    m_slide->setEndValue(qreal(index));
    if (isVisible())
        m_slide->start();
    else
        m_pill = index;
    restyle();
    update();
}

void VarnoSegmentedTabs::restyle() {
    // A ring inside the tab shows where the keyboard is.
    const QString focus =
        QStringLiteral(" QPushButton { border: 1.5px solid transparent; border-radius: 9px; }"
                       " QPushButton:focus { border-color: @violet; }");
    // themed swaps the @names for hex colours before the sheets are set.
    const QString selected = VarnoTheme::themed(
        QStringLiteral("QPushButton { background: transparent; color: @ink; font-size: 14px; font-weight: 600; }") +
        focus);
    const QString other = VarnoTheme::themed(
        QStringLiteral("QPushButton { background: transparent; color: @muted; "
                       "font-size: 14px; font-weight: 500; } QPushButton:hover { color: @label; }") +
        focus);
    m_first->setStyleSheet(m_current == 0 ? selected : other);
    m_second->setStyleSheet(m_current == 1 ? selected : other);
}

void VarnoSegmentedTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The second tab takes what is left, so an odd width is covered: width 301 gives inner 293,
    // half 146, and 147 for the second tab.
    const int inset = 4, half = (width() - 2 * inset) / 2;
    m_first->setGeometry(inset, inset, half, height() - 2 * inset);
    m_second->setGeometry(inset + half, inset, width() - 2 * inset - half, height() - 2 * inset);
}

void VarnoSegmentedTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(VarnoTheme::colors::surface));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    const qreal inset = 4, half = (width() - 2 * inset) / 2;
    // The pill moves by m_pill halves of the inner width: at width 300 and m_pill 0.5, x = 4 + 0.5
    // * 146 = 77.
    const QRectF pill(inset + m_pill * half, inset, half, height() - 2 * inset);
    // A soft shadow under the white pill.
    for (int i = 3; i >= 1; --i) {
        QColor shade = QColor::fromRgba(VarnoTheme::colors::ink);
        shade.setAlpha(6 * (4 - i));
        painter.setBrush(shade);
        painter.drawRoundedRect(pill.adjusted(-i * 0.5, -i * 0.25 + 1, i * 0.5, i * 0.5 + 1), 9 + i * 0.5,
                                9 + i * 0.5);
    }
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(pill, 9, 9);
}

// --- VarnoErrorBanner ---

VarnoErrorBanner::VarnoErrorBanner(QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel(this)) {
    // The object names let stylesheets select the banner and its text.
    setObjectName(QStringLiteral("errorBanner"));
    m_text->setObjectName(QStringLiteral("errorText"));
    m_text->setTextFormat(Qt::PlainText); // service messages are never markup
    m_text->setWordWrap(true);
    // Selectable, so the user can copy the message.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setStyleSheet(VarnoTheme::labelStyle(VarnoTheme::colors::error, 13, 500));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    // Rendered once, at the application's ratio at construction; 1.0 is used when no application
    // object exists.
    icon->setPixmap(lineIconPixmap(LineIcon::Error, QColor::fromRgba(VarnoTheme::colors::error), 18,
                                   qApp ? qApp->devicePixelRatio() : 1.0));
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    icon->setAlignment(Qt::AlignTop);
    // Top-aligned, so the icon stays beside the first line when the message wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    // The name is read from the label each time it is asked for. The marker is a child of the
    // banner, so the captured `this` lives as long as the callback.
    markLiveRegion(this, LiveRegion::Alert, [this] { return m_text->text(); });
}

void VarnoErrorBanner::setMessage(const QString& message) {
    // Setting the same message again does not alert a screen reader a second time.
    if (message == m_text->text())
        return;
    m_text->setText(message);
    // An emptied banner is not announced: announceRegion returns early on empty text.
    announceLiveRegion(this);
}

QString VarnoErrorBanner::message() const {
    return m_text->text();
}

void VarnoErrorBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, QColor::fromRgba(VarnoTheme::colors::errorTint));
    // Clipping to the rounded shape makes the 3 px bar follow the left corners.
    painter.setClipPath(shape);
    painter.fillRect(QRect(0, 0, 3, height()), QColor::fromRgba(VarnoTheme::colors::error));
}

// Plain text format, so markup in outside text is shown literally; the object name is read as
// Latin-1.
QLabel* plainLabel(const char* objectName, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setWordWrap(wrap);
    return label;
}

// The gap is the wrapper's bottom margin, not spacing in the parent layout; the widget is
// reparented into the wrapper.
QWidget* spaced(QWidget* widget, int below, QWidget* parent) {
    auto* wrapper = new QWidget(parent);
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, below);
    layout->setSpacing(0);
    widget->setParent(wrapper);
    layout->addWidget(widget);
    return wrapper;
}
