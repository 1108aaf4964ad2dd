#include "platform/ui/qt_window_manager.h"

#include "core/errors.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

QtWindowManager::QtWindowManager(QWidget* window, QObject* parent)
    : WindowManager(parent)
    , m_window(window)
    , m_lastState(window->windowState()) {
    window->installEventFilter(this);
}

QtWindowManager::~QtWindowManager() {
    stopPointerMove();
}

QWidget& QtWindowManager::window() {
    if (!m_window)
        throw VarnoError(VarnoError::Kind::Channel, "the window is gone");
    return *m_window;
}

QCoro::Task<> QtWindowManager::ensureInitialized() {
    window();
    co_return;
}

QCoro::Task<> QtWindowManager::waitUntilReadyToShow(WindowOptions options) {
    QWidget& w = window();
    w.setWindowFlag(Qt::FramelessWindowHint, options.titleBarHidden);
    w.setMinimumSize(options.minimumSize);
    QPalette palette = w.palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(options.backgroundArgb));
    w.setPalette(palette);
    w.setAutoFillBackground(true);
    w.setWindowTitle(options.title);
    m_showMaximized = options.maximized;
    if (options.placement) {
        w.setGeometry(*options.placement);
        co_return;
    }
    // Maximised on a screen that is gone: maximised on the primary one, over a centred
    // normal place there.
    const QScreen* screen = options.maximized || !w.screen() ? QGuiApplication::primaryScreen() : w.screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), options.size);
    // A screen smaller than the usual size gets a window that fits on it.
    const QSize size = options.size.boundedTo(available.size()).expandedTo(options.minimumSize);
    w.resize(size);
    if (options.center)
        w.move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    co_return;
}

QCoro::Task<> QtWindowManager::setTitleBarStyle(bool hidden, bool) {
    // The native window buttons only exist with the system title bar.
    QWidget& w = window();
    const bool visible = w.isVisible();
    w.setWindowFlag(Qt::FramelessWindowHint, hidden);
    if (visible)
        w.show(); // changing the flags hides a shown window
    co_return;
}

QCoro::Task<> QtWindowManager::setTitle(QString title) {
    window().setWindowTitle(title);
    co_return;
}

QCoro::Task<> QtWindowManager::show() {
    QWidget& w = window();
    if (w.windowState() & Qt::WindowMinimized)
        w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
    if (!w.isVisible()) {
        if (m_showMaximized)
            w.showMaximized();
        else
            w.show();
        m_showMaximized = false;
    }
    w.raise();
    co_return;
}

QCoro::Task<> QtWindowManager::focus() {
    QWidget& w = window();
    w.raise();
    w.activateWindow();
    co_return;
}

QCoro::Task<bool> QtWindowManager::isMaximized() {
    // A full-screen window keeps its maximised state underneath; it is not maximised
    // to the frame until it leaves full screen.
    const QWidget& w = window();
    co_return w.isMaximized() && !w.isFullScreen();
}

QCoro::Task<bool> QtWindowManager::isFullScreen() {
    co_return window().isFullScreen();
}

QCoro::Task<> QtWindowManager::maximize() {
    window().showMaximized();
    co_return;
}

QCoro::Task<> QtWindowManager::unmaximize() {
    QWidget& w = window();
    if (w.isMaximized())
        w.showNormal();
    co_return;
}

QCoro::Task<> QtWindowManager::minimize() {
    window().showMinimized();
    co_return;
}

QCoro::Task<> QtWindowManager::setFullScreen(bool fullScreen) {
    QWidget& w = window();
    if (fullScreen == w.isFullScreen())
        co_return;
    const Qt::WindowStates state = w.windowState() & ~Qt::WindowMinimized;
    if (fullScreen) {
        // Full screen goes on top of the maximised state rather than replacing it: the
        // window manager is asked only to add full screen, and on the way back only to
        // take it off, so it never passes through the normal state in between.
        m_maximizedBeforeFullScreen = bool(state & Qt::WindowMaximized);
        m_fullScreenRequested = true;
        w.setWindowState(state | Qt::WindowFullScreen);
        w.setVisible(true);
        w.activateWindow();
    } else if (state & Qt::WindowMaximized) {
        w.setWindowState(state & ~Qt::WindowFullScreen);
    } else if (m_maximizedBeforeFullScreen) {
        // The window manager dropped the maximised state on its way into full screen.
        w.showMaximized();
    } else {
        w.showNormal();
    }
    co_return;
}

QCoro::Task<> QtWindowManager::close() {
    window().close();
    co_return;
}

QCoro::Task<> QtWindowManager::destroy() {
    // The widget belongs to whoever created it; gone from the screen is what counts.
    window().hide();
    co_return;
}

void QtWindowManager::startDragging() {
    if (!m_window || m_window->isFullScreen())
        return;
    QWindow* handle = m_window->windowHandle();
    if (handle && handle->startSystemMove())
        return;
    // No window-system move here (no window manager, or one without the protocol):
    // follow the pointer until its button is released.
    m_pointerMove = true;
    m_pointerStart = QCursor::pos();
    m_windowStart = m_window->pos();
    qApp->installEventFilter(this);
}

void QtWindowManager::stopPointerMove() {
    if (!m_pointerMove)
        return;
    m_pointerMove = false;
    qApp->removeEventFilter(this);
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (m_pointerMove) {
        if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) {
                stopPointerMove();
            } else if (m_window) {
                m_window->move(m_windowStart + (mouse->globalPosition().toPoint() - m_pointerStart));
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            stopPointerMove();
        }
    }
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // Shown first by someone else (a later start raising a window that started
            // hidden): it opens maximised as the user left it all the same.
            if (m_showMaximized) {
                m_showMaximized = false;
                m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
            }
            break;
        case QEvent::WindowStateChange:
            onStateChange();
            break;
        case QEvent::WindowActivate:
            Q_EMIT windowEvent(WindowEvent::Focus);
            break;
        case QEvent::WindowDeactivate:
            Q_EMIT windowEvent(WindowEvent::Blur);
            break;
        default:
            break;
        }
    }
    return false;
}

void QtWindowManager::onStateChange() {
    const Qt::WindowStates now = m_window->windowState();
    const Qt::WindowStates was = m_lastState;
    m_lastState = now;
    const auto gained = [&](Qt::WindowState s) {
        return (now & s) && !(was & s);
    };
    const auto lost = [&](Qt::WindowState s) {
        return !(now & s) && (was & s);
    };
    if (lost(Qt::WindowMinimized))
        Q_EMIT windowEvent(WindowEvent::Restore);
    if (gained(Qt::WindowMaximized))
        Q_EMIT windowEvent(WindowEvent::Maximize);
    if (lost(Qt::WindowMaximized))
        Q_EMIT windowEvent(WindowEvent::Unmaximize);
    // Whoever asked for full screen (F11, the window manager), leaving it goes back to
    // the state before.
    if (lost(Qt::WindowMaximized) && !(now & Qt::WindowFullScreen))
        m_leftMaximized.start();
    if (gained(Qt::WindowFullScreen)) {
        if (!m_fullScreenRequested) {
            const bool justLeftMaximized = m_leftMaximized.isValid() && m_leftMaximized.elapsed() < 1000;
            m_maximizedBeforeFullScreen = bool(was & Qt::WindowMaximized) || justLeftMaximized;
        }
        m_fullScreenRequested = false;
    }
    if (gained(Qt::WindowFullScreen))
        Q_EMIT windowEvent(WindowEvent::EnterFullScreen);
    if (lost(Qt::WindowFullScreen))
        Q_EMIT windowEvent(WindowEvent::LeaveFullScreen);
}
