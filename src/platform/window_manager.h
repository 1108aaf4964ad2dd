#pragma once

#include <QCoroTask>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// How the main window is to look when it is first shown.
struct WindowOptions {
    QSize size{1100, 900};
    bool center = true;
    QSize minimumSize{880, 640};
    quint32 backgroundArgb = 0xFFFFFFFF;
    QString title = QStringLiteral("Varno");
    bool titleBarHidden = true;
    // Where the user left the window last time; wins over size and centring.
    std::optional<QRect> placement;
    bool maximized = false;
};

// What happened to the main window, as the window system reports it.
enum class WindowEvent { Maximize, Unmaximize, Restore, EnterFullScreen, LeaveFullScreen, Focus, Blur };

// The window system's operations on the one main window. Each may fail (VarnoError) or
// answer late, as a native host can; the Qt adapter answers at once.
class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowManager() override = default;

    virtual QCoro::Task<> ensureInitialized() = 0;
    // Applies `options` to the hidden window; completes when it may be shown.
    virtual QCoro::Task<> waitUntilReadyToShow(WindowOptions options) = 0;
    virtual QCoro::Task<> setTitleBarStyle(bool hidden, bool windowButtonVisible) = 0;
    virtual QCoro::Task<> setTitle(QString title) = 0;
    // Shows the window, restoring it first when it is minimised.
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> focus() = 0;
    virtual QCoro::Task<bool> isMaximized() = 0;
    virtual QCoro::Task<bool> isFullScreen() = 0;
    virtual QCoro::Task<> maximize() = 0;
    virtual QCoro::Task<> unmaximize() = 0;
    virtual QCoro::Task<> minimize() = 0;
    virtual QCoro::Task<> setFullScreen(bool fullScreen) = 0;
    // Leaving full screen returns to the maximised window it came from.
    virtual bool maximizedBeforeFullScreen() const { return false; }
    virtual QCoro::Task<> close() = 0;
    virtual QCoro::Task<> destroy() = 0;
    // Starts moving the window with the pointer whose button is held down now; the
    // window system ignores it in full screen.
    virtual void startDragging() = 0;

Q_SIGNALS:
    void windowEvent(WindowEvent event);
};
