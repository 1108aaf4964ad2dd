#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>

// Resizing a window without a system frame: thin grips along every edge and corner,
// above the content, hand the pointer to the window system (startSystemResize), or
// follow it themselves where the window system cannot. None while the window is
// maximised or in full screen.
class FramelessResizeGrips : public QObject {
    Q_OBJECT
public:
    static constexpr int thickness = 5;

    explicit FramelessResizeGrips(QWidget* window);

    // The grip of `edges` (one edge or two for a corner); for tests.
    QWidget* grip(Qt::Edges edges) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_window;
    std::array<QWidget*, 8> m_grips{};
};
