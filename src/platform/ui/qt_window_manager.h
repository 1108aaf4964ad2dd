#pragma once

#include "platform/window_manager.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QWidget>

// The window manager port on a Qt top-level widget. Answers at once; an operation on a
// window that is gone fails.
class QtWindowManager final : public WindowManager {
    Q_OBJECT
public:
    explicit QtWindowManager(QWidget* window, QObject* parent = nullptr);
    ~QtWindowManager() override;

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options) override;
    QCoro::Task<> setTitleBarStyle(bool hidden, bool windowButtonVisible) override;
    QCoro::Task<> setTitle(QString title) override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;
    QCoro::Task<bool> isMaximized() override;
    QCoro::Task<bool> isFullScreen() override;
    QCoro::Task<> maximize() override;
    QCoro::Task<> unmaximize() override;
    QCoro::Task<> minimize() override;
    QCoro::Task<> setFullScreen(bool fullScreen) override;
    bool maximizedBeforeFullScreen() const override { return m_maximizedBeforeFullScreen; }
    QCoro::Task<> close() override;
    QCoro::Task<> destroy() override;
    void startDragging() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window();
    void onStateChange();
    void stopPointerMove();

    QPointer<QWidget> m_window;
    Qt::WindowStates m_lastState;
    bool m_showMaximized = false;
    bool m_maximizedBeforeFullScreen = false;
    bool m_fullScreenRequested = false; // by setFullScreen, which knew the state before
    QElapsedTimer m_leftMaximized;      // when the window last stopped being maximised
    // Moving by the pointer ourselves, where the window system cannot take over.
    bool m_pointerMove = false;
    QPoint m_pointerStart;
    QPoint m_windowStart;
};
