#pragma once

#include "core/json.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <vector>

// The offline task list as one scrolling view: the notice, the two headings with their
// cards and placeholders are its rows. Cards are drawn, not built as widgets, so a day of
// thousands of tasks costs no more than the cards on screen; the few other rows carry a
// widget of their own. Only cards take the keyboard.

namespace offlinelist {

enum class RowKind { Notice, Heading, Card, Empty };

struct Row {
    RowKind kind = RowKind::Card;
    // Space above the row's content: the page's margin or the gap after the row before.
    int gapAbove = 0;
    // A card's record; it lives in the lists the model keeps.
    const Json* task = nullptr;
    // What the screen reader reads for a row that is not a card.
    QString spoken;
    // In the section of today's tasks, rather than that of the pending ones.
    bool today = false;
};

// Extra roles of the rows.
enum Role { KindRole = Qt::UserRole + 1, GapAboveRole, TaskRole };

} // namespace offlinelist

class OfflineTaskModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // `lists` keep the records the rows point into alive.
    void reset(std::vector<offlinelist::Row> rows, std::vector<std::shared_ptr<const Json>> lists);
    const offlinelist::Row& row(int at) const { return m_rows[std::size_t(at)]; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // What a card reads as: title, status, duration, start time, importance.
    static QString spokenCard(const Json& task);

private:
    std::vector<offlinelist::Row> m_rows;
    std::vector<std::shared_ptr<const Json>> m_lists;
};

// Paints a card with the very widget the list would otherwise hold for it, made for the
// paint and dropped after it; its height is worked out without one. Rows with a widget of
// their own get that widget's height and place.
class OfflineCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using BuildCard = std::function<QWidget*(const Json& task)>;
    // `buildCard` makes a card as the screen draws it; `margin` is the page's side margin.
    OfflineCardDelegate(BuildCard buildCard, int margin, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // The rows' widgets belong to the screen: taken off a row, they are kept.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // The height of a card of `task` drawn `width` pixels wide.
    int cardHeight(const Json& task, int width) const;

private:
    struct CardMetrics {
        int width = -1;
        int fixedHeight = 0; // everything but the title's lines
        int oneLineHeight = 0;
        int titleWidth = 0;
        QFontMetrics titleFont{QFont()};
    };
    const CardMetrics& metrics(int width) const;
    QWidget* rowWidget(const QModelIndex& index) const;

    BuildCard m_buildCard;
    int m_margin;
    mutable CardMetrics m_metrics;
    mutable std::unique_ptr<QWidget> m_titleProbe;
};

class OfflineTaskList : public QListView {
    Q_OBJECT
public:
    explicit OfflineTaskList(QWidget* parent = nullptr);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The card row nearest to `from` in the direction `step` (+1 or -1), `from` included.
    int cardFrom(int from, int step) const;
};
