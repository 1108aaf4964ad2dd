/*
 * A window frame that stacks a title bar above one content widget and keeps the bar in step with
 * window state, chrome theme and session. The chrome theme's and the session's changed signals,
 * and the results of _refreshWindowState, all end in redraw, which pushes the current state to the
 * title bar. Window events from the platform's window manager either trigger a new state query or,
 * on focus, run a single process-wide hook.
 */
#include "widgets/varno_desktop_frame.h"

#include "platform/platform.h"
#include "services/auth_service.h"
#include "services/desktop_chrome_theme.h"
#include "widgets/varno_theme.h"
#include "widgets/varno_title_bar.h"

#include <QPainter>
#include <QVBoxLayout>

#include <exception>

namespace {

// One hook shared by every frame, held in a function-local static.
std::function<void()>& focusGainedHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

void VarnoDesktopFrame::setFocusGainedHook(std::function<void()> hook) {
    focusGainedHook() = std::move(hook);
}

VarnoDesktopFrame::VarnoDesktopFrame(QWidget* child, AuthService* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session) {
    // A null child is replaced by an empty 0 by 0 widget, so the layout and content() always have
    // a widget.
    if (!child) {
        child = new QWidget;
        child->setFixedSize(0, 0);
    }
    m_content = child;
    m_titleBar = new VarnoTitleBar(false, false, false, dark(), showLogout(), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    column->addWidget(m_content, 1);

    connect(&DesktopChromeTheme::instance(), &DesktopChromeTheme::changed, this, &VarnoDesktopFrame::redraw);
    // Without a session only theme and window changes cause a redraw.
    if (session)
        connect(session, &AuthService::changed, this, &VarnoDesktopFrame::redraw);
    if (WindowManager* window = Platform::instance().windowManager) {
        connect(window, &WindowManager::windowEvent, this, &VarnoDesktopFrame::_onWindowEvent);
        // Asks for the window's starting state at once instead of waiting for its first event.
        _refreshWindowState();
    }
}

// The listener goes with the frame (QObject connections end with it).
VarnoDesktopFrame::~VarnoDesktopFrame() = default;

bool VarnoDesktopFrame::dark() const {
    return DesktopChromeTheme::instance().isDark();
}

bool VarnoDesktopFrame::showLogout() const {
    // A saved session waiting for the service can be signed out of as well.
    return m_session && m_session->hasSession();
}

QCoro::Task<> VarnoDesktopFrame::_refreshWindowState() {
    WindowManager* window = Platform::instance().windowManager;
    if (!window)
        co_return;
    // The frame can be destroyed during either await; self then reads null and the results are
    // dropped.
    QPointer self(this);
    try {
        const bool maximized = co_await window->isMaximized();
        const bool fullScreen = co_await window->isFullScreen();
        if (!self)
            co_return;
        _isMaximized = maximized;
        _isFullScreen = fullScreen;
        // Both flags are stored before the redraw, so the title bar never sees one new value and
        // one old.
        redraw();
    } catch (const std::exception&) {
        // The frame keeps what it knew.
    }
}

void VarnoDesktopFrame::_onWindowEvent(WindowEvent event) {
    switch (event) {
    case WindowEvent::Maximize:
    case WindowEvent::Unmaximize:
    case WindowEvent::Restore:
    case WindowEvent::EnterFullScreen:
    case WindowEvent::LeaveFullScreen:
        _refreshWindowState();
        break;
    case WindowEvent::Focus:
        // A frame being replaced is hidden at once; only the shown one delivers.
        if (isHidden())
            break;
        // Copied before the call, so a hook that replaces the stored hook while running is not
        // destroyed mid-call; an empty hook is skipped.
        if (const std::function<void()> hook = focusGainedHook())
            hook();
        break;
    case WindowEvent::Blur:
        break;
    }
}

void VarnoDesktopFrame::redraw() {
    // The third value is true when the window is either maximised or full screen.
    m_titleBar->setState(_isMaximized, _isFullScreen, _isMaximized || _isFullScreen, dark(), showLogout());
    update();
}

void VarnoDesktopFrame::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), VarnoTheme::chromeColors(dark()).background);
}
