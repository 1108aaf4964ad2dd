/*
 * Builds the offline screen: a fixed top bar over an OfflineTaskList whose rows come from the
 * offline cache. _loadCachedData reads today's tasks and all cached tasks, and redraw turns them
 * into rows: the notice, today's heading with its cards or a placeholder, then the pending heading
 * with its first pendingCardLimit cards or a placeholder. Cards are never kept as widgets: the
 * list's delegate calls _buildTaskCard for each paint and for its height probe. Headings and
 * placeholders are real index widgets held in m_rowWidgets and deleted at the next redraw, while
 * the one notice widget lives across redraws.
 */
#include "screens/offline_tasks_screen.h"

#include "core/startup_trace.h"
#include "screens/offline_task_list.h"
#include "services/offline_cache.h"
#include "services/records.h"
#include "widgets/first_frame.h"
#include "widgets/varno_controls.h"
#include "widgets/varno_theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

namespace colors {
const QColor topBar = QColor::fromRgba(VarnoTheme::colors::navy);
const QColor page = QColor::fromRgba(VarnoTheme::colors::page);
const QColor amber = QColor::fromRgba(VarnoTheme::colors::amber);
const QColor textGrey = QColor::fromRgba(VarnoTheme::colors::muted);
const QColor ink = QColor::fromRgba(VarnoTheme::colors::ink);
const QColor violet = QColor::fromRgba(VarnoTheme::colors::violet);
const QColor lightGrey = QColor::fromRgba(VarnoTheme::colors::hint);
const QColor blue = QColor::fromRgba(VarnoTheme::colors::blue);
const QColor green = QColor::fromRgba(VarnoTheme::colors::success);
const QColor red = QColor::fromRgba(VarnoTheme::colors::error);
const QColor pink = QColor::fromRgba(VarnoTheme::colors::pink);
} // namespace colors

// Stripe colour for a task with no project, an unknown one, or a colour that does not parse.
constexpr QRgb defaultProjectColor = VarnoTheme::colors::violet;
// The page's margin and the gap between two cards.
constexpr int pageMargin = 16;
// A card right under its heading gets 10 pixels above it instead (see redraw).
constexpr int cardGap = 8;

QColor withAlpha(QColor color, double alpha) {
    // The given alpha (0 to 1) replaces the colour's own, e.g. withAlpha(amber, 0.1) is amber at a
    // tenth of full opacity.
    color.setAlphaF(float(alpha));
    return color;
}

QString css(const QColor& c) {
    // Alpha is written as an integer from 0 to 255, the same form the list's own style sheet uses.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QFont pixelFont(int px, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

// Colour goes through a style sheet, with a transparent background so the card or page shows
// behind. `name` becomes the object name, which the delegate relies on to find "taskTitle".
QLabel* label(const QString& text, int px, QFont::Weight weight, const QColor& color,
              const char* name = nullptr) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText); // task titles and project names as typed
    l->setFont(pixelFont(px, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

// --- Icons, drawn as strokes so they stay sharp at any scale ------------------------------

enum class Glyph { WifiOff, Refresh, CalendarCheck, CircleCheck, Timer, Clock };

// Draws with whatever pen and brush the painter holds; glyphPixmap sets a round-capped pen and no
// brush.
void drawGlyph(QPainter& p, Glyph glyph, double s) {
    // Coordinates on a 24-unit grid, scaled to `s`.
    const double k = s / 24.0;
    auto pt = [k](double x, double y) {
        return QPointF(x * k, y * k);
    };
    auto rect = [k](double x, double y, double w, double h) {
        return QRectF(x * k, y * k, w * k, h * k);
    };
    switch (glyph) {
    case Glyph::WifiOff:
        // Concentric arcs around the dot, crossed out.
        p.drawArc(rect(2, 9, 20, 20), 40 * 16, 100 * 16);
        p.drawArc(rect(5.5, 12.5, 13, 13), 40 * 16, 100 * 16);
        p.drawArc(rect(9, 16, 6, 6), 40 * 16, 100 * 16);
        p.drawPoint(pt(12, 19.5));
        p.drawLine(pt(3, 3), pt(21, 21));
        break;
    case Glyph::Refresh: {
        // The arc leaves a 70° gap near the top right, where the three-point arrow head is drawn.
        p.drawArc(rect(4, 4, 16, 16), 60 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(pt(15.5, 2.5));
        head.lineTo(pt(16.2, 6.3));
        head.lineTo(pt(12.4, 7.2));
        p.drawPath(head);
        break;
    }
    case Glyph::CalendarCheck:
        p.drawRoundedRect(rect(3, 5, 18, 16), 2 * k, 2 * k);
        p.drawLine(pt(3, 10), pt(21, 10));
        p.drawLine(pt(8, 3), pt(8, 7));
        p.drawLine(pt(16, 3), pt(16, 7));
        p.drawPolyline(QPolygonF({pt(9, 15.5), pt(11, 17.5), pt(15, 13.5)}));
        break;
    case Glyph::CircleCheck:
        p.drawEllipse(rect(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({pt(8.5, 12.2), pt(11, 14.7), pt(15.8, 9.6)}));
        break;
    case Glyph::Timer:
        p.drawEllipse(rect(4.5, 6, 15, 15));
        p.drawLine(pt(12, 13.5), pt(12, 10));
        p.drawLine(pt(10, 3), pt(14, 3));
        p.drawLine(pt(18, 6.5), pt(19.5, 5));
        break;
    case Glyph::Clock:
        p.drawEllipse(rect(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({pt(12, 7), pt(12, 12), pt(15.5, 14)}));
        break;
    }
}

// Drawn at `dpr` times its logical size so it stays sharp on dense screens: size 20 gives 40×40
// device pixels. The stroke is size/12, at least 1: 20 gives about 1.67, 11 gives 1.
QPixmap glyphPixmap(Glyph glyph, int size, const QColor& color, double dpr = 2.0) {
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max(1.0, size / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    drawGlyph(p, glyph, size);
    return pixmap;
}

QLabel* glyphLabel(Glyph glyph, int size, const QColor& color) {
    auto* l = new QLabel;
    l->setPixmap(glyphPixmap(glyph, size, color));
    // Fixed to the glyph's size so no layout stretches or squeezes it.
    l->setFixedSize(size, size);
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    return l;
}

// --- Pieces of a card ---------------------------------------------------------------------

struct StatusLook {
    QString label;
    QColor color;
};

// Any status other than the three known ones, a missing one included, reads "To Do" in grey. The
// labels match the spoken ones of OfflineTaskModel.
StatusLook statusLook(const std::optional<QString>& status) {
    if (status == QStringLiteral("progress"))
        return {QStringLiteral("In Progress"), colors::blue};
    if (status == QStringLiteral("done"))
        return {QStringLiteral("Done"), colors::green};
    if (status == QStringLiteral("cancelled"))
        return {QStringLiteral("Cancelled"), colors::red};
    return {QStringLiteral("To Do"), colors::lightGrey};
}

// A label on a rounded fill; the radius never exceeds half the height, so short badges
// stay pills (style sheets drop a radius that is too large).
class PillLabel : public QLabel {
public:
    PillLabel(const QString& text, QColor fill, int radius)
        : QLabel(text)
        , m_fill(fill)
        , m_radius(radius) {}

protected:
    // The fill is painted first and its painter closed before QLabel paints the text over it.
    // Example: radius 10 on a 14-pixel-high badge gives corners of 7, a full pill.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill);
            const double r = std::min<double>(m_radius, height() / 2.0);
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_fill;
    int m_radius;
};

// The padding is set as contents margins, so the fill, which covers the whole rect, reaches past
// the text on every side.
QLabel* pill(const QString& text, int px, QFont::Weight weight, const QColor& color, const QColor& fill,
             int radius, QMargins padding, const char* name) {
    auto* l = new PillLabel(text, fill, radius);
    l->setObjectName(QLatin1String(name));
    l->setFont(pixelFont(px, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    l->setContentsMargins(padding);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The white card with the project stripe along its left edge.
class TaskCard : public QWidget {
public:
    // The stripe colour is also stored as a dynamic property, readable from outside the widget.
    // The translucent background lets the page show past the rounded corners. The shadow effect is
    // never drawn by a shown card here: the delegate reads its colour, offset and blur, paints a
    // cached shadow and disables the effect.
    explicit TaskCard(QColor stripe)
        : m_stripe(stripe) {
        setObjectName(QStringLiteral("taskCard"));
        setProperty("stripeColor", stripe);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(withAlpha(Qt::black, 0.03));
        shadow->setOffset(0, 1);
        shadow->setBlurRadius(4);
        setGraphicsEffect(shadow);
    }

protected:
    // White rounded shape first, then a clip to it, so the 3-pixel stripe's left corners follow
    // the rounding.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(shape, Qt::white);
        p.setClipPath(shape);
        p.fillRect(QRectF(0, 0, 3, height()), m_stripe);
    }

private:
    QColor m_stripe;
};

// Rounded translucent box painted behind the notice (stylesheets do not blend borders well).
class NoticeBox : public QWidget {
public:
    NoticeBox() { setObjectName(QStringLiteral("offlineNotice")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(colors::amber, 0.3), 1));
        p.setBrush(withAlpha(colors::amber, 0.1));
        // Inset by half a pixel so the 1-pixel border falls on pixel centres and stays inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// An integer field in its text form, or the fallback.
QString integerText(const Json& task, records::Key key, qint64 fallback) {
    // The card uses 30 for a missing duration and 5 for a missing importance, the same defaults as
    // the card's spoken text.
    return QString::number(records::integer(task, key).value_or(fallback));
}

// Hexadecimal digits with an optional sign; none when anything else is in the text or the
// value does not fit 64 bits.
std::optional<qint64> parseHex(QString text) {
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        text.remove(0, 1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        // Lowered first, so upper-case digits are accepted too.
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            return std::nullopt;
        // Before each shift, this bound keeps value * 16 + digit from growing far past the range,
        // so the unsigned value can never wrap.
        if (value > (quint64(std::numeric_limits<qint64>::max()) - quint64(digit)) / 16 + (negative ? 1 : 0))
            return std::nullopt;
        value = value * 16 + quint64(digit);
        // The exact bound: a magnitude of at most 2^63 - 1, or 2^63 with a minus sign.
        if (value > quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
            return std::nullopt;
    }
    // The negation is done in unsigned arithmetic: "-1" gives all 64 bits set, which converts to
    // -1, and "-8000000000000000" gives the lowest qint64.
    return negative ? qint64(0 - value) : qint64(value);
}

} // namespace

// Order matters: the model and delegate are set before the first load fills them. The notice is
// built before _loadCachedData because redraw reads its text. Loading once now and again once the
// cache has opened covers a cache that is still opening.
OfflineTasksScreen::OfflineTasksScreen(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("offlineTasksScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());

    m_list = new OfflineTaskList;
    m_list->setObjectName(QStringLiteral("offlinePage"));
    m_list->setStyleSheet(
        QStringLiteral(
            // Focused, the list moves through the cards by keyboard; the ring shows it has the keyboard.
            "QListView#offlinePage { background: %1; border: 2px solid transparent; }"
            "QListView#offlinePage:focus { border-color: %2; }"
            "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px; }"
            "QScrollBar::handle:vertical { background: rgba(17,24,39,50); border-radius: 2px; min-height: "
            "32px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(colors::page.name(), colors::violet.name()));
    m_list->setAccessibleName(QStringLiteral("Offline Mode"));
    // The model and delegate are parented to the list, so they go with it.
    m_model = new OfflineTaskModel(m_list);
    // The delegate calls this for every card it paints and for its height probe, and owns each
    // widget it gets back.
    m_list->setItemDelegate(new OfflineCardDelegate([this](const Json& task) { return _buildTaskCard(task); },
                                                    pageMargin, m_list));
    m_list->setModel(m_model);
    layout->addWidget(m_list, 1);

    m_notice = buildNotice();
    // Held by the viewport until redraw sets it as the first row's index widget.
    m_notice->setParent(m_list->viewport());
    _loadCachedData();
    loadWhenCacheIsOpen();
    afterFirstFrame(this, [] { startuptrace::mark("offline list painted"); });
}

// Nothing to wait for when the cache is not opening: the constructor's load already has its data.
void OfflineTasksScreen::loadWhenCacheIsOpen() {
    if (!OfflineCache::isOpening())
        return;
    // Shown while the cache still opens (a large one takes a moment): filled once it is open.
    [](QPointer<OfflineTasksScreen> self) -> QCoro::Task<> {
        co_await OfflineCache::whenReady();
        if (self)
            self->_loadCachedData();
    }(this);
}

QWidget* OfflineTasksScreen::buildTopBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("offlineTopBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#offlineTopBar { background: %1; }").arg(colors::topBar.name()));
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 8, 0);
    row->addWidget(label(QStringLiteral("Offline Mode"), 17, QFont::DemiBold, Qt::white, "offlineTitle"));
    row->addStretch(1);

    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setToolTip(QStringLiteral("Refresh cache"));
    refresh->setAccessibleName(QStringLiteral("Refresh cache"));
    refresh->setIcon(QIcon(glyphPixmap(Glyph::Refresh, 20, Qt::white)));
    refresh->setIconSize(QSize(20, 20));
    refresh->setFixedSize(40, 40);
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setAutoRaise(true);
    refresh->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                       "QToolButton:hover { background: rgba(255,255,255,26); }"
                       "QToolButton:pressed { background: rgba(255,255,255,46); }"
                       "QToolButton:focus { border: 2px solid rgba(255,255,255,217); }"));
    // Reloads from the cache at once, then emits refreshRequested for any connected code.
    connect(refresh, &QToolButton::clicked, this, [this] {
        _loadCachedData();
        Q_EMIT refreshRequested();
    });
    row->addWidget(refresh);
    return bar;
}

// Both lists are held by shared pointer. The model keeps the previous ones alive, so rows that
// point into them stay valid until the reset in redraw replaces them.
void OfflineTasksScreen::_loadCachedData() {
    m_todayTasks = OfflineCache::todayTasks();
    m_allTasks = OfflineCache::cachedTasks();
    redraw();
}

// Reads back the model's rows, not the cached lists, so the pending section gives only the cards
// actually shown, in row order.
std::vector<const Json*> OfflineTasksScreen::cardsOf(Section section) const {
    std::vector<const Json*> out;
    for (int at = 0; at < m_model->rowCount(); ++at) {
        const offlinelist::Row& row = m_model->row(at);
        if (row.kind == offlinelist::RowKind::Card && row.today == (section == Section::Today))
            out.push_back(row.task);
    }
    return out;
}

// Rebuilds every row from the two cached lists. Each row other than a card gets a fresh widget,
// except the notice.
void OfflineTasksScreen::redraw() {
    using offlinelist::Row;
    using offlinelist::RowKind;
    // The pending tasks, derived anew: the first ones as cards, all of them counted.
    std::vector<const Json*> pending;
    int pendingCount = 0;
    for (const Json& task : *m_allTasks) {
        if (!task.is_object() || !records::isOpen(task)) // a stray non-record is no task
            continue;
        // Every open record is counted, but only the first pendingCardLimit become cards. Were the
        // limit 50, 120 open tasks would give 50 cards under a heading reading 120.
        if (pendingCount++ < pendingCardLimit)
            pending.push_back(&task);
    }
    const int todayCount = int(m_todayTasks->size());

    // The rows' widgets of the last drawing go now, before the list lets go of them.
    for (const QPointer<QWidget>& widget : m_rowWidgets)
        delete widget.data();
    m_rowWidgets.clear();

    const QString todayTitle = QStringLiteral("Today's Tasks");
    const QString pendingTitle = QStringLiteral("All Pending Tasks");
    const QString noToday = QStringLiteral("No tasks scheduled for today");
    const QString noPending = QStringLiteral("No pending tasks");
    std::vector<Row> rows;
    // Cards plus at most five other rows: the notice, two headings and two placeholders.
    rows.reserve(std::size_t(todayCount + int(pending.size()) + 5));
    rows.push_back({RowKind::Notice, pageMargin, nullptr,
                    m_notice->findChild<QLabel*>(QStringLiteral("noticeText"))->text(), true});
    // Spoken as, for example, "Today's Tasks, 3".
    rows.push_back(
        {RowKind::Heading, 20, nullptr, todayTitle + QStringLiteral(", ") + QString::number(todayCount), true});
    if (todayCount == 0)
        rows.push_back({RowKind::Empty, 10, nullptr, noToday, true});
    for (const Json& task : *m_todayTasks)
        rows.push_back({RowKind::Card, rows.back().kind == RowKind::Heading ? 10 : cardGap, &task, {}, true});
    rows.push_back(
        {RowKind::Heading, 24, nullptr, pendingTitle + QStringLiteral(", ") + QString::number(pendingCount)});
    if (pending.empty())
        rows.push_back({RowKind::Empty, 10, nullptr, noPending});
    for (const Json* task : pending)
        rows.push_back({RowKind::Card, rows.back().kind == RowKind::Heading ? 10 : cardGap, task, {}});
    // The model keeps both lists alive for the Row::task pointers.
    m_model->reset(std::move(rows), {m_todayTasks, m_allTasks});

    // Every row that is not a card carries its widget.
    for (int at = 0; at < m_model->rowCount(); ++at) {
        const Row& row = m_model->row(at);
        QWidget* widget = nullptr;
        if (row.kind == RowKind::Notice) {
            widget = m_notice;
        } else if (row.kind == RowKind::Heading) {
            const bool today = row.today;
            widget = buildHeading(today ? todayTitle : pendingTitle, today ? todayCount : pendingCount, today,
                                  today ? QStringLiteral("todayBadge") : QStringLiteral("pendingBadge"));
        } else if (row.kind == RowKind::Empty) {
            // The icon is chosen by comparing the text with noToday, so the two placeholder texts
            // must stay different.
            widget = _buildEmptyState(row.spoken, row.spoken == noToday ? Icon::CalendarCheck : Icon::CircleCheck);
        }
        if (!widget)
            continue;
        // The notice is left out so the next redraw does not delete it; setIndexWidget simply
        // reattaches it.
        if (widget != m_notice)
            m_rowWidgets.emplace_back(widget);
        m_list->setIndexWidget(m_model->index(at, 0), widget);
    }
}

QWidget* OfflineTasksScreen::buildNotice() {
    auto* notice = new NoticeBox;
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(glyphLabel(Glyph::WifiOff, 18, colors::amber), 0, Qt::AlignVCenter);
    auto* text = label(QStringLiteral("Viewing cached data. Changes will sync when online."), 12,
                       QFont::Normal, colors::textGrey, "noticeText");
    text->setWordWrap(true);
    row->addWidget(text, 1);
    // The notice's text is exposed to assistive tools as a status region, read from the label.
    markLiveRegion(notice, LiveRegion::Status, [text] { return text->text(); });
    return notice;
}

QWidget* OfflineTasksScreen::buildHeading(const QString& text, int count, bool violet,
                                          const QString& badgeName) {
    auto* heading = new QWidget;
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(label(text, 15, QFont::Bold, colors::ink));
    // pill takes a C string, so the bytes are held here until the call returns.
    const QByteArray name = badgeName.toLatin1();
    // Today's badge is violet; the pending one is grey.
    QLabel* badge = violet
                        ? pill(QString::number(count), 11, QFont::Bold, colors::violet,
                               withAlpha(colors::violet, 0.1), 10, QMargins(8, 2, 8, 2), name.constData())
                        : pill(QString::number(count), 11, QFont::DemiBold, colors::textGrey,
                               withAlpha(colors::lightGrey, 0.2), 10, QMargins(8, 2, 8, 2), name.constData());
    row->addWidget(badge, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return heading;
}

QWidget* OfflineTasksScreen::_buildEmptyState(const QString& text, Icon icon) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    const QColor grey = withAlpha(colors::lightGrey, 0.5);
    column->addWidget(
        glyphLabel(icon == Icon::CalendarCheck ? Glyph::CalendarCheck : Glyph::CircleCheck, 32, grey), 0,
        Qt::AlignHCenter);
    auto* caption = label(text, 12, QFont::Normal, withAlpha(colors::lightGrey, 0.7), "emptyStateText");
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    return box;
}

// The delegate measures cards by a probe built from a title-only record and finds the title by the
// name "taskTitle". So the title must keep that name and word wrap, and everything else on the
// card must have the same height for every task.
QWidget* OfflineTasksScreen::_buildTaskCard(const Json& task) {
    using namespace records;
    auto* card = new TaskCard(_getProjectColor(text(task, keys::projectId)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    const std::optional<QString> status = text(task, keys::status);
    auto* title = label(text(task, keys::title).value_or(QStringLiteral("Untitled")), 13, QFont::DemiBold,
                        colors::ink, "taskTitle");
    title->setWordWrap(true);
    if (status == QStringLiteral("done")) {
        QFont struck = title->font();
        struck.setStrikeOut(true);
        title->setFont(struck);
    }
    column->addWidget(title);

    auto* meta = new QHBoxLayout;
    meta->setContentsMargins(0, 0, 0, 0);
    meta->setSpacing(0);
    const StatusLook look = statusLook(status);
    meta->addWidget(pill(look.label, 9, QFont::DemiBold, look.color, withAlpha(look.color, 0.1), 10,
                         QMargins(6, 1, 6, 1), "statusBadge"));
    meta->addSpacing(6);
    meta->addWidget(glyphLabel(Glyph::Timer, 11, colors::lightGrey));
    meta->addSpacing(2);
    meta->addWidget(label(integerText(task, keys::durationMin, 30) + QStringLiteral("min"), 10, QFont::Normal,
                          colors::lightGrey, "taskDuration"));
    if (const auto start = text(task, keys::startTime)) {
        meta->addSpacing(6);
        meta->addWidget(glyphLabel(Glyph::Clock, 11, colors::lightGrey));
        meta->addSpacing(2);
        meta->addWidget(label(*start, 10, QFont::Normal, colors::lightGrey, "taskStartTime"));
    }
    meta->addStretch(1);
    column->addLayout(meta);
    row->addLayout(column, 1);

    // A fixed 24×24 square with corners of 6, whatever number it holds.
    auto* importance = pill(integerText(task, keys::importance, 5), 10, QFont::Bold, colors::violet,
                            withAlpha(colors::violet, 0.1), 6, QMargins(), "importanceBadge");
    importance->setAlignment(Qt::AlignCenter);
    importance->setFixedSize(24, 24);
    row->addWidget(importance, 0, Qt::AlignVCenter);
    return card;
}

// The cached settings' project with a matching id wins, and its colour is used even when it does
// not parse; that case gives the default, not the fixed table. Only an id missing from the
// settings falls to the fixed table, then to violet.
QColor OfflineTasksScreen::_getProjectColor(const std::optional<QString>& projectId) {
    if (const auto settings = OfflineCache::getCachedSettings()) {
        if (const Json* projects = records::list(*settings, records::keys::projects); projects && projectId) {
            for (const Json& project : *projects) {
                // projectId was checked above, so a project with no id never matches.
                if (records::text(project, records::keys::id) == projectId)
                    return _parseColor(records::text(project, records::keys::color));
            }
        }
    }
    static const QHash<QString, QRgb> fixed{{QStringLiteral("private"), VarnoTheme::colors::success},
                                            {QStringLiteral("travel"), VarnoTheme::colors::amber},
                                            {QStringLiteral("website"), VarnoTheme::colors::violet},
                                            {QStringLiteral("launch"), VarnoTheme::colors::pink}};
    return QColor::fromRgba(projectId ? fixed.value(*projectId, defaultProjectColor) : defaultProjectColor);
}

// Every '#' is removed. Six digits get an opaque alpha in front, so "#112233" becomes FF112233;
// eight digits are read as AARRGGBB. Other lengths parse as they stand, and only the low 32 bits
// are kept.
QColor OfflineTasksScreen::_parseColor(const std::optional<QString>& text) {
    if (!text)
        return QColor::fromRgba(defaultProjectColor);
    QString digits = *text;
    digits.remove(QLatin1Char('#'));
    if (digits.size() == 6)
        digits.prepend(QStringLiteral("FF"));
    const auto value = parseHex(digits);
    if (!value)
        return QColor::fromRgba(defaultProjectColor);
    return QColor::fromRgba(QRgb(quint64(*value) & 0xFFFFFFFFu));
}
