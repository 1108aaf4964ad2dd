/*
 * Watches the main window's events: any Show ends a hidden start, and while keep-running is on, a
 * Close is ignored and turned into a hide. The hide emits hidden and starts tellOnce, which shows
 * the background notice through the desktop notifier until one showing succeeds; the
 * DesktopBackgroundOptions flag is the state shared across hides. The notice's wording depends on
 * whether the tray is ready.
 */
#include "app/background_window.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "i18n/interface_texts.h"
#include "platform/desktop_notifier.h"
#include "platform/platform.h"
#include "services/desktop_background_options.h"
#include "services/desktop_locale_service.h"
#include "services/desktop_tray_service.h"
#include "services/hidden_start.h"

#include <QCloseEvent>
#include <QEvent>

#include <exception>

BackgroundWindow::BackgroundWindow(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window) {
    // Filtering on the window itself lets a close be refused before the window acts on it.
    window->installEventFilter(this);
}

bool BackgroundWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::Show)
        HiddenStart::instance().end();
    if (event->type() == QEvent::Close && DesktopBackgroundOptions::instance().keepRunning()) {
        // Refused, or the window would close and with the last one the client.
        event->ignore();
        hideToBackground();
        return true;
    }
    return false;
}

void BackgroundWindow::hideToBackground() {
    // The pointer is null once the widget is gone; an already hidden window neither emits hidden
    // again nor retries the notice.
    if (!m_window || !m_window->isVisible())
        return;
    m_window->hide();
    Q_EMIT hidden();
    // The returned task is not awaited, so hiding does not wait for the notification.
    tellOnce();
}

QCoro::Task<> BackgroundWindow::tellOnce() {
    DesktopBackgroundOptions& options = DesktopBackgroundOptions::instance();
    DesktopNotifier* notifier = Platform::instance().desktopNotifier;
    if (options.noticeShown() || !notifier)
        co_return;
    const QString lang = DesktopLocaleService::current();
    // Where there is no tray, the way back is the desktop's launcher.
    const QString body = InterfaceTexts::t(lang, DesktopTrayService::instance().ready()
                                                ? QStringLiteral("background_notice_tray")
                                                : QStringLiteral("background_notice_launcher"));
    const QString title = InterfaceTexts::t(lang, QStringLiteral("background_notice_title"));
    try {
        co_await notifier->show(title, body);
        // Told once it was shown; a failure tells it at the next hide.
        options.setNoticeShown();
    } catch (const std::exception&) {
        logIgnored(lcApp, "telling that Varno keeps running");
    }
}
