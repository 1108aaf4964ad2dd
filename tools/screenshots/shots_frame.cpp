// The window frame: light and dark, normal and maximised, with a hovered caption button,
// the hovered close button, and the open title-bar menu; and the tray's menu. The login
// route fills the frame, as it does at the first start.

#include "shot_registry.h"

#include "app/varno_app.h"
#include "host/title_bar_menu_host.h"
#include "platform/platform.h"
#include "platform/ui/drawn_menu.h"
#include "platform/window_manager.h"
#include "services/auth_service.h"
#include "services/client_commands.h"
#include "services/desktop_chrome_theme.h"
#include "services/desktop_locale_service.h"
#include "widgets/varno_caption_buttons.h"
#include "widgets/varno_desktop_frame.h"
#include "widgets/varno_title_bar.h"
#include "widgets/varno_title_bar_menu.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace {

// Answers the frame's questions with a fixed window state.
class StillWindow final : public WindowManager {
public:
    bool maximized = false;
    QCoro::Task<> ensureInitialized() override { co_return; }
    QCoro::Task<> waitUntilReadyToShow(WindowOptions) override { co_return; }
    QCoro::Task<> setTitleBarStyle(bool, bool) override { co_return; }
    QCoro::Task<> setTitle(QString) override { co_return; }
    QCoro::Task<> show() override { co_return; }
    QCoro::Task<> focus() override { co_return; }
    QCoro::Task<bool> isMaximized() override { co_return maximized; }
    QCoro::Task<bool> isFullScreen() override { co_return false; }
    QCoro::Task<> maximize() override { co_return; }
    QCoro::Task<> unmaximize() override { co_return; }
    QCoro::Task<> minimize() override { co_return; }
    QCoro::Task<> setFullScreen(bool) override { co_return; }
    QCoro::Task<> close() override { co_return; }
    QCoro::Task<> destroy() override { co_return; }
    void startDragging() override {}
};

StillWindow& stillWindow() {
    static StillWindow window;
    return window;
}

enum class Hover { None, Maximize, Close, Menu };

void hover(QWidget* target) {
    QEnterEvent enter(QPointF(10, 10), target->mapTo(target->window(), QPointF(10, 10)),
                      target->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(target, &enter);
}

// The client's window with the frame around the login route.
QWidget* frameWindow(bool dark, bool maximized, Hover hovered, bool signedIn = false) {
    DesktopLocaleService::setLanguage(QStringLiteral("en"));
    DesktopChromeTheme::instance().apply(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    stillWindow().maximized = maximized;
    Platform::instance().windowManager = &stillWindow();
    auto* window = new QWidget;
    auto* session = new AuthService(window);
    if (signedIn) // the stored token goes to the in-memory store
        session->applyOAuthSession(Json{{"id", 1}}, QStringLiteral("shot"), false);
    auto* app = new VarnoApp(*session, window, window);
    app->setRouteWrapper([](VarnoApp& root, QWidget* content) -> QWidget* {
        return new VarnoDesktopFrame(content, &root.session());
    });
    app->replaceRoute(QStringLiteral("/login"));
    if (hovered != Hover::None) {
        shots::afterFirstFrameThen(window, [window, hovered] {
            auto* frame = window->findChild<VarnoDesktopFrame*>();
            _WindowsWindowButtons* buttons = frame->titleBar()->captionButtons();
            hover(hovered == Hover::Close      ? static_cast<QWidget*>(buttons->closeButton())
                  : hovered == Hover::Maximize ? static_cast<QWidget*>(buttons->maximizeButton())
                                               : frame->titleBar()->menuButton()->button());
        });
    }
    return window;
}

// The window with its open menu drawn where the menu sits: a pop-up is a window of its
// own and is not part of the window's grab.
class WindowWithMenu : public QWidget {
public:
    explicit WindowWithMenu(bool dark)
        : m_window(frameWindow(dark, false, Hover::Menu, dark))
        , m_host(m_window) {
        m_host.install();
        m_window->resize(1100, 720);
        m_window->show();
        // Drawn again each time the menu is.
        qApp->installEventFilter(this);
        shots::afterFirstFrameThen(m_window, [this] {
            auto* frame = m_window->findChild<VarnoDesktopFrame*>();
            frame->titleBar()->menuButton()->_open();
        });
    }
    ~WindowWithMenu() override { delete m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<QMenu*>(watched))
            QTimer::singleShot(0, this, [this] { update(); });
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_window->grab());
        if (QMenu* menu = m_host.openMenu())
            painter.drawPixmap(menu->pos() - m_window->mapToGlobal(QPoint(0, 0)), menu->grab());
    }

private:
    QWidget* m_window;
    TitleBarMenuHost m_host;
};

// The tray's menu as the system tray shows it, drawn in place: it is a pop-up of its own.
class TrayMenu : public QWidget {
public:
    TrayMenu() {
        addMenuEntries(
            m_menu, ClientCommands::client().entries(CommandMenu::Tray, DesktopLocaleService::current(), {}));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.drawPixmap(8, 8, m_menu.grab());
    }

private:
    QMenu m_menu;
};

const bool registered = [] {
    const QSize size(1100, 720);
    shots::registerShot(
        QStringLiteral("frame_light"), [] { return frameWindow(false, false, Hover::None); }, size);
    shots::registerShot(
        QStringLiteral("frame_dark"), [] { return frameWindow(true, false, Hover::None); }, size);
    shots::registerShot(
        QStringLiteral("frame_light_maximized"), [] { return frameWindow(false, true, Hover::None); }, size);
    shots::registerShot(
        QStringLiteral("frame_dark_maximized"), [] { return frameWindow(true, true, Hover::None); }, size);
    shots::registerShot(
        QStringLiteral("frame_light_hover_maximize"),
        [] { return frameWindow(false, false, Hover::Maximize); }, size);
    shots::registerShot(
        QStringLiteral("frame_light_hover_close"), [] { return frameWindow(false, false, Hover::Close); },
        size);
    shots::registerShot(
        QStringLiteral("frame_dark_hover_maximize"), [] { return frameWindow(true, true, Hover::Maximize); },
        size);
    shots::registerShot(
        QStringLiteral("frame_dark_hover_close"), [] { return frameWindow(true, false, Hover::Close); },
        size);
    // The first start's window at its default size: the whole login form, no scroll bar.
    shots::registerShot(
        QStringLiteral("frame_default_size"), [] { return frameWindow(false, false, Hover::None); },
        QSize(1100, 900));
    shots::registerShot(
        QStringLiteral("frame_menu_light"), [] { return new WindowWithMenu(false); }, size, 1500);
    shots::registerShot(
        QStringLiteral("frame_menu_dark"), [] { return new WindowWithMenu(true); }, size, 1500);
    shots::registerShot(
        QStringLiteral("tray_menu"), [] { return new TrayMenu; }, QSize(220, 110));
    return true;
}();

} // namespace
