/*
 * Wraps items into rows by width. arrange is the one pass behind both heightForWidth and
 * setGeometry. It groups the visible items into rows by their size hints and gives each row the
 * height of its tallest item. It then either only measures the total height or also places the
 * items. The layout owns its items and deletes those still held when it is destroyed.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, Qt::Alignment rowAlignment, int spacing)
    : QLayout(parent)
    , m_rowAlignment(rowAlignment)
    , m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    // An index out of range yields null, which is also what ends the destructor's loop.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row when there is room for it.
    int width = 0, height = 0;
    for (const QLayoutItem* item : m_items) {
        const QSize hint = item->sizeHint();
        width += hint.width() + (width > 0 ? m_spacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<QList<QLayoutItem*>> rows(1);
    QList<int> rowWidths{0};
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        int& rowWidth = rowWidths.last();
        // A row always takes its first item, even one wider than the area, so an oversized item
        // sits alone on its row and no empty row is made.
        if (!rows.last().isEmpty() && rowWidth + m_spacing + w > area.width()) {
            rows.append(QList<QLayoutItem*>());
            rowWidths.append(0);
        }
        rowWidths.last() += (rows.last().isEmpty() ? 0 : m_spacing) + w;
        rows.last().append(item);
    }
    int y = area.top();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (rows[r].isEmpty())
            continue;
        int rowHeight = 0;
        for (const QLayoutItem* item : rows[r])
            rowHeight = std::max(rowHeight, item->sizeHint().height());
        // Right-aligned rows end at area.right() inclusive: with the area from 0 to 99 and a row
        // 40 wide, x starts at 60.
        int x = m_rowAlignment & Qt::AlignRight ? area.right() + 1 - rowWidths[r] : area.left();
        for (QLayoutItem* item : rows[r]) {
            const QSize hint = item->sizeHint();
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), QSize(hint.width(), rowHeight)));
            x += hint.width() + m_spacing;
        }
        y += rowHeight;
    }
    const QMargins m = contentsMargins();
    // Empty rows add nothing, so with no visible items the height is just the top and bottom
    // margins.
    return y - area.top() + m.top() + m.bottom();
}
