#pragma once

#include "platform/ui/web_page_tools.h"

#include <QCoroTask>
#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class ViewOverlay;

// The find bar over the web view: a field, the match count ("2 of 5"), previous and
// next, and close. Enter finds the next match, Shift+Enter the previous, Escape closes
// and clears the highlight. It places itself at the top right of the view it covers.
class FindBar : public QFrame {
    Q_OBJECT
public:
    // The page's search: highlights the next (or previous) match; an empty text clears.
    using Search = std::function<QCoro::Task<WebPageTools::FindResult>(QString text, bool backward)>;

    FindBar(Search search, QWidget* over);

    // Shows the bar with its text selected, ready for typing.
    void open();
    void dismiss();
    void findNext() { find(false); }
    void findPrevious() { find(true); }

    QLineEdit* field() const { return m_field; }
    QString countText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void find(bool backward);
    QCoro::Task<> run(QString text, bool backward, quint64 search);
    void place();
    void showCount(int matches, int active);

    Search m_find;
    QWidget* m_over;
    ViewOverlay* m_overlay;
    QLineEdit* m_field;
    QLabel* m_count;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
    quint64 m_search = 0; // the newest search; older answers are dropped
};
