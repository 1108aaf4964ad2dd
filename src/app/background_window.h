#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The main window's side of running in the background. With "keep running" on, every
// close of the window (its close button, the title-bar menu, Alt+F4, the window
// manager) hides it instead of ending the client; the first time, a notification says
// that Varno keeps running and how to quit. Quitting (the tray, Ctrl+Q) does not close
// the window and still ends the client. The window's first showing ends a hidden start.
class BackgroundWindow : public QObject {
    Q_OBJECT
public:
    explicit BackgroundWindow(QWidget* window, QObject* parent = nullptr);

Q_SIGNALS:
    // The window went to the background; for tests.
    void hidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideToBackground();
    static QCoro::Task<> tellOnce();

    QPointer<QWidget> m_window;
};
