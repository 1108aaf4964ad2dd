/*
 * Builds the helpers around a web view in the constructor and wires them together: zoom, a find
 * bar, downloads with a bar that shows their results, and render recovery. Searches reach the page
 * tools through a QPointer, so once those tools are gone a search returns an empty result. A lost
 * render process closes the find bar and is passed on as pageLost. Keyboard shortcuts are children
 * of the view's widget, active window-wide, and drive zoom, find, the application's reload command
 * and printing.
 */
#include "webapp/web_comforts.h"

#include "i18n/languages.h"
#include "services/app_commands.h"
#include "platform/ui/web_downloads.h"
#include "platform/ui/web_page_tools.h"
#include "platform/ui/web_permissions.h"
#include "platform/ui/webview_controller.h"
#include "services/desktop_locale_service.h"
#include "webapp/download_bar.h"
#include "webapp/download_handler.h"
#include "webapp/find_bar.h"
#include "webapp/page_permissions.h"
#include "webapp/render_recovery.h"
#include "webapp/zoom_controller.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QStandardPaths>
#include <QWidget>

#include <initializer_list>

namespace {

// The QPointer is taken by value so that the coroutine frame keeps it; a null one yields a default
// FindResult without a search.
QCoro::Task<WebPageTools::FindResult> findIn(QPointer<WebPageTools> tools, QString text, bool backward) {
    if (!tools)
        co_return WebPageTools::FindResult{};
    co_return co_await tools->findText(std::move(text), backward);
}

} // namespace

// An unknown language gives an empty string, and the constructor passes that empty name as the
// spell-check language.
QString spellCheckDictionary(const QString& uiLanguage) {
    const Language* language = Languages::find(uiLanguage);
    return language ? language->dictionary : QString();
}

WebComforts::WebComforts(WebViewController& view, QString downloadFolder, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_zoom(new ZoomController(view.tools(), this))
    , m_findBar(
          new FindBar([tools = QPointer<WebPageTools>(&view.tools())](
                          QString text, bool backward) { return findIn(tools, std::move(text), backward); },
                      view.widget()))
    , m_downloads(new DownloadHandler(view.downloads(), std::move(downloadFolder), this))
    , m_downloadBar(new DownloadBar(view.widget()))
    , m_recovery(new RenderRecovery(view, this)) {
    view.tools().setSpellCheckLanguage(spellCheckDictionary(DesktopLocaleService::current()));
    view.permissions().setPermissionDelegate(&allowPageFeature);
    view.permissions().setNotificationHandler(&PageNotifications::present);
    connect(m_downloads, &DownloadHandler::finished, m_downloadBar, &DownloadBar::showResult);
    connect(m_recovery, &RenderRecovery::lost, this, [this] {
        // The find bar is held by a QPointer and may already be gone, so it is checked before it
        // is dismissed.
        if (m_findBar)
            m_findBar->dismiss();
        Q_EMIT pageLost();
    });
    addShortcuts(view.widget());
}

FindBar& WebComforts::findBar() const {
    return *m_findBar;
}

DownloadBar& WebComforts::downloadBar() const {
    return *m_downloadBar;
}

QString WebComforts::defaultDownloadFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

void WebComforts::addShortcuts(QWidget* over) {
    // Window-wide while the view is shown, wherever the focus is in the window.
    const auto on = [this, over](std::initializer_list<QKeySequence> keys, auto action) {
        for (const QKeySequence& key : keys) {
            // One QShortcut is made per key, parented to the view's widget, so the shortcuts go
            // with that widget.
            auto* shortcut = new QShortcut(key, over);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, action);
        }
    };
    on({QKeySequence(QStringLiteral("Ctrl+=")), QKeySequence(QStringLiteral("Ctrl++"))},
       [this] { m_zoom->zoomIn(); });
    on({QKeySequence(QStringLiteral("Ctrl+-"))}, [this] { m_zoom->zoomOut(); });
    on({QKeySequence(QStringLiteral("Ctrl+0"))}, [this] { m_zoom->reset(); });
    on({QKeySequence(QKeySequence::Find)}, [this] {
        if (m_findBar)
            m_findBar->open();
    });
    // F3 opens a hidden bar and otherwise finds the next match; Shift+F3 below does nothing while
    // the bar is hidden.
    on({QKeySequence(Qt::Key_F3)}, [this] {
        if (!m_findBar)
            return;
        if (m_findBar->isVisible())
            m_findBar->findNext();
        else
            m_findBar->open();
    });
    on({QKeySequence(Qt::SHIFT | Qt::Key_F3)}, [this] {
        if (m_findBar && m_findBar->isVisible())
            m_findBar->findPrevious();
    });
    // The same reload as the title-bar menu's: nothing before the application is ready.
    on({QKeySequence(QStringLiteral("Ctrl+R")), QKeySequence(Qt::Key_F5)},
       [] { AppCommands::instance().reload(); });
    on({QKeySequence(QKeySequence::Print)}, [this] { m_view.tools().printPage(); });
}
