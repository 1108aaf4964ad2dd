#pragma once

#include "platform/window_manager.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class AuthService;
class VarnoTitleBar;

// The window frame around every route: the client's own title bar across the top and
// the route's content below it. It follows the window's state (maximised, full
// screen), the chrome theme and the session (sign-out offered only while signed in).
class VarnoDesktopFrame : public QWidget {
    Q_OBJECT
public:
    // `child` may be null (an empty box of zero size is wrapped); without a session
    // sign-out is never offered.
    VarnoDesktopFrame(QWidget* child, AuthService* session, QWidget* parent = nullptr);
    ~VarnoDesktopFrame() override;

    // What the window gaining focus runs (the waiting deep link's delivery). Process-wide.
    static void setFocusGainedHook(std::function<void()> hook);

    // The window's state as the frame last learnt it.
    bool isMaximized() const { return _isMaximized; }
    bool isFullScreen() const { return _isFullScreen; }

    QCoro::Task<> _refreshWindowState();
    void _onWindowEvent(WindowEvent event);

    VarnoTitleBar* titleBar() const { return m_titleBar; }
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();
    bool _isMaximized = false;
    bool _isFullScreen = false;
    bool dark() const;
    bool showLogout() const;

    QPointer<AuthService> m_session;
    VarnoTitleBar* m_titleBar;
    QWidget* m_content;
};
