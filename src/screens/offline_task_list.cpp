#include "screens/offline_task_list.h"

#include "services/records.h"
#include "widgets/varno_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cstdlib>

using offlinelist::Row;
using offlinelist::RowKind;

namespace {

// Cards are drawn inside this much room of their own, so that their shadow shows.
constexpr int shadowRoom = 8;
// A title this much narrower than its room is on one line, without laying it out.
constexpr int oneLineSlack = 2;

QString statusLabel(const std::optional<QString>& status) {
    if (status == QStringLiteral("progress"))
        return QStringLiteral("In Progress");
    if (status == QStringLiteral("done"))
        return QStringLiteral("Done");
    if (status == QStringLiteral("cancelled"))
        return QStringLiteral("Cancelled");
    return QStringLiteral("To Do");
}

QString cardTitle(const Json& task) {
    return records::text(task, records::keys::title).value_or(QStringLiteral("Untitled"));
}

// The drop shadow `effect` casts around a card of `size` (its corners rounded as a card's),
// with `shadowRoom` pixels all round. Cards of a list share a few sizes: kept per size.
QImage shadowOf(const QGraphicsDropShadowEffect& effect, QSize size) {
    static QHash<QPair<int, int>, QImage> made;
    const auto key = qMakePair(size.width(), size.height());
    if (const auto it = made.constFind(key); it != made.cend())
        return *it;
    if (made.size() > 32)
        made.clear();
    QGraphicsScene scene;
    auto* outline = new QGraphicsPathItem;
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), 12, 12);
    outline->setPath(path);
    outline->setPen(Qt::NoPen);
    outline->setBrush(Qt::white);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(effect.color());
    shadow->setOffset(effect.offset());
    shadow->setBlurRadius(effect.blurRadius());
    outline->setGraphicsEffect(shadow);
    scene.addItem(outline);
    const QRectF area(-shadowRoom, -shadowRoom, size.width() + 2 * shadowRoom, size.height() + 2 * shadowRoom);
    QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        scene.render(&p, QRectF(QPointF(0, 0), area.size()), area);
    }
    made.insert(key, image);
    return image;
}

} // namespace

// ---- model ---------------------------------------------------------------------------------

void OfflineTaskModel::reset(std::vector<Row> rows, std::vector<std::shared_ptr<const Json>> lists) {
    beginResetModel();
    m_rows = std::move(rows);
    m_lists = std::move(lists);
    endResetModel();
}

int OfflineTaskModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OfflineTaskModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& r = row(index.row());
    switch (role) {
    case Qt::DisplayRole: // what typing a few letters finds: card titles
        return r.kind == RowKind::Card ? QVariant(cardTitle(*r.task)) : QVariant();
    case Qt::AccessibleTextRole:
        return r.kind == RowKind::Card ? spokenCard(*r.task) : r.spoken;
    case offlinelist::KindRole:
        return int(r.kind);
    case offlinelist::GapAboveRole:
        return r.gapAbove;
    default:
        return {};
    }
}

Qt::ItemFlags OfflineTaskModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    // Only cards take the keyboard; the other rows are read, never landed on.
    return row(index.row()).kind == RowKind::Card ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                  : Qt::ItemIsEnabled;
}

QString OfflineTaskModel::spokenCard(const Json& task) {
    using namespace records;
    QStringList parts{cardTitle(task), statusLabel(text(task, keys::status))};
    parts << QString::number(integer(task, keys::durationMin).value_or(30)) + QStringLiteral(" min");
    if (const auto start = text(task, keys::startTime))
        parts << QStringLiteral("starts ") + *start;
    parts << QStringLiteral("importance ") + QString::number(integer(task, keys::importance).value_or(5));
    return parts.join(QStringLiteral(", "));
}

// ---- delegate ------------------------------------------------------------------------------

OfflineCardDelegate::OfflineCardDelegate(BuildCard buildCard, int margin, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_buildCard(std::move(buildCard))
    , m_margin(margin) {}

QWidget* OfflineCardDelegate::rowWidget(const QModelIndex& index) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    return view ? view->indexWidget(index) : nullptr;
}

const OfflineCardDelegate::CardMetrics& OfflineCardDelegate::metrics(int width) const {
    if (m_metrics.width == width)
        return m_metrics;
    // A card of one short line, laid out at this width: all of its height but the title's
    // lines is the same for every card.
    if (!m_titleProbe) {
        m_titleProbe.reset(m_buildCard(Json{{"title", "X"}}));
        m_titleProbe->ensurePolished(); // its style sheets, as a painted card has them
    }
    QWidget* card = m_titleProbe.get();
    const int height = card->heightForWidth(width);
    card->resize(width, height);
    card->layout()->activate();
    auto* title = card->findChild<QLabel*>(QStringLiteral("taskTitle"));
    m_metrics.width = width;
    m_metrics.titleWidth = title->width();
    m_metrics.fixedHeight = height - title->heightForWidth(m_metrics.titleWidth);
    m_metrics.oneLineHeight = height;
    m_metrics.titleFont = title->fontMetrics();
    return m_metrics;
}

int OfflineCardDelegate::cardHeight(const Json& task, int width) const {
    const CardMetrics& m = metrics(width);
    const QString text = cardTitle(task);
    // Most titles fit on one line: measured by their advance, a day of thousands of cards is
    // laid out in a few milliseconds. Any other is laid out as its label would be.
    if (!text.contains(QLatin1Char('\n')) &&
        m.titleFont.horizontalAdvance(text) <= m.titleWidth - oneLineSlack)
        return m.oneLineHeight;
    auto* title = m_titleProbe->findChild<QLabel*>(QStringLiteral("taskTitle"));
    title->setText(text);
    return m.fixedHeight + title->heightForWidth(m.titleWidth);
}

QSize OfflineCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int gap = index.data(offlinelist::GapAboveRole).toInt();
    const int width = std::max(1, option.rect.width() - 2 * m_margin);
    const auto* model = qobject_cast<const OfflineTaskModel*>(index.model());
    const Row& row = model->row(index.row());
    // The last row ends the page with its margin.
    const int below = index.row() == model->rowCount() - 1 ? m_margin : 0;
    if (row.kind == RowKind::Card)
        return QSize(option.rect.width(), gap + cardHeight(*row.task, width) + below);
    QWidget* widget = rowWidget(index);
    if (!widget)
        return QSize(option.rect.width(), gap + below);
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return QSize(option.rect.width(), gap + height + below);
}

void OfflineCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    const int gap = index.data(offlinelist::GapAboveRole).toInt();
    const int width = std::max(1, option.rect.width() - 2 * m_margin);
    const int height = editor->hasHeightForWidth() ? editor->heightForWidth(width) : editor->sizeHint().height();
    editor->setGeometry(option.rect.left() + m_margin, option.rect.top() + gap, width, height);
}

void OfflineCardDelegate::destroyEditor(QWidget*, const QModelIndex&) const {}

void OfflineCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const auto* model = qobject_cast<const OfflineTaskModel*>(index.model());
    const Row& row = model->row(index.row());
    if (row.kind != RowKind::Card)
        return; // its widget draws it
    const int width = std::max(1, option.rect.width() - 2 * m_margin);
    const QRect card(option.rect.left() + m_margin, option.rect.top() + row.gapAbove, width,
                     cardHeight(*row.task, width));

    // The card's shadow, then the card as the screen builds it. A widget that is never shown
    // draws no graphics effect of its own: the shadow is that effect's, drawn for the
    // card's outline alone.
    std::unique_ptr<QWidget> built(m_buildCard(*row.task));
    QGraphicsEffect* effect = built->graphicsEffect();
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(effect))
        painter->drawImage(card.topLeft() - QPoint(shadowRoom, shadowRoom), shadowOf(*shadow, card.size()));
    if (effect)
        effect->setEnabled(false);
    built->resize(card.size());
    // Through an image: rendered straight into the view's painter, the card would land where
    // the viewport's place in the window puts it.
    const qreal ratio = painter->device()->devicePixelRatioF();
    QImage image(card.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    built->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->drawImage(card.topLeft(), image);

    if (option.state & QStyle::State_HasFocus) {
        // The keyboard's place: a ring around the card.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor::fromRgba(VarnoTheme::colors::violet), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(card).adjusted(-1, -1, 1, 1), 13, 13);
        painter->restore();
    }
}

// ---- view ----------------------------------------------------------------------------------

OfflineTaskList::OfflineTaskList(QWidget* parent)
    : QListView(parent) {
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(Adjust);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

int OfflineTaskList::cardFrom(int from, int step) const {
    const auto* list = qobject_cast<const OfflineTaskModel*>(model());
    if (!list)
        return -1;
    for (int at = from; at >= 0 && at < list->rowCount(); at += step)
        if (list->row(at).kind == RowKind::Card)
            return at;
    return -1;
}

QModelIndex OfflineTaskList::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    if (!model() || model()->rowCount() == 0)
        return {};
    const int rows = model()->rowCount();
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    int target = -1;
    switch (action) {
    case MoveHome:
        target = cardFrom(0, +1);
        break;
    case MoveEnd:
        target = cardFrom(rows - 1, -1);
        break;
    case MoveUp:
    case MovePrevious:
        target = current < 0 ? cardFrom(0, +1) : cardFrom(current - 1, -1);
        break;
    case MoveDown:
    case MoveNext:
        target = current < 0 ? cardFrom(0, +1) : cardFrom(current + 1, +1);
        break;
    case MovePageUp:
    case MovePageDown: {
        // About one screen further: the farthest row whose top is within a viewport's height,
        // then the nearest card that way; at least one card when there is one.
        const int step = action == MovePageUp ? -1 : +1;
        const int start = current < 0 ? cardFrom(0, +1) : current;
        if (start < 0)
            break;
        const int top = rectForIndex(model()->index(start, 0)).top();
        int at = start;
        for (int next = at + step; next >= 0 && next < rows; next += step) {
            if (std::abs(rectForIndex(model()->index(next, 0)).top() - top) > viewport()->height())
                break;
            at = next;
        }
        target = cardFrom(at, step);
        if (target < 0)
            target = cardFrom(at, -step);
        if (target < 0 || target == start)
            target = cardFrom(start + step, step);
        break;
    }
    case MoveLeft:
    case MoveRight:
        break;
    }
    if (target < 0)
        return currentIndex();
    return model()->index(target, 0);
}

void OfflineTaskList::keyPressEvent(QKeyEvent* event) {
    QListView::keyPressEvent(event);
    // The first and the last card, and with them the top and the end of the page.
    if (event->key() == Qt::Key_Home)
        scrollToTop();
    else if (event->key() == Qt::Key_End)
        scrollToBottom();
}

void OfflineTaskList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Rows are as tall as their text wraps at this width.
    scheduleDelayedItemsLayout();
}
