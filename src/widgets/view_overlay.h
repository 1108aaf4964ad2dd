#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

// Keeps a bar drawn over a view as the view's sibling rather than its child, whenever the
// view has a parent: a web view offers assistive technology only its page, so a child of
// its own would be out of a screen reader's reach. The bar follows the view to a new
// parent, and is out of view while the view is.
class ViewOverlay : public QObject {
    Q_OBJECT
public:
    // Owned by `overlay`.
    ViewOverlay(QWidget* overlay, QWidget* view);

    QWidget* view() const { return m_view; }
    // Places the overlay at `area`, given in the view's coordinates, above the view.
    void place(const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void adoptViewParent();
    void placeAgain();

    QWidget* m_overlay;
    QPointer<QWidget> m_view;
    QRect m_area;
    bool m_hiddenWithView = false;
};
