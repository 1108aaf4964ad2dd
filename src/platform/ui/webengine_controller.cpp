/*
 * Implements the web view controller on Qt WebEngine. The constructor takes the folder's profile
 * and a view and page, possibly pre-warmed, from webengine::takeView, then creates each facet on
 * that page as a child of the controller. Settings go to the page or the profile, loads and
 * scripts go to the page, and loadFinished is routed to the page-finished or resource-error
 * handler. decide is where the navigation delegate is asked; while it runs, m_deciding makes
 * loadRequest put its load off to the next event loop turn.
 */
#include "platform/ui/webengine_controller.h"

#include "core/async.h"
#include "core/errors.h"
#include "platform/ui/webengine_facets.h"
#include "platform/ui/webengine_page.h"
#include "platform/ui/webengine_profiles.h"
#include "platform/ui/webengine_view.h"

#include <QScopedValueRollback>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <memory>

WebEngineController::WebEngineController(const QString& userDataFolder, QObject* parent)
    : WebViewController(parent)
    , m_profile(webengine::profileFor(userDataFolder)) {
    const webengine::WarmView warm = webengine::takeView(userDataFolder, m_profile, this);
    m_view = warm.view;
    m_page = warm.page;
    // takeView's view is treated as a WebEngineView, the type the tools and downloads facets take.
    auto* view = static_cast<WebEngineView*>(m_view.data());
    m_channels = new WebEngineChannels(m_page, this);
    m_cookies = new WebEngineCookies(m_profile, this);
    // Before this controller's own finish handler: the zoom is back when the page is told.
    m_tools = new WebEnginePageTools(m_profile, m_page, view, this);
    m_renderProcess = new WebEngineRenderProcess(m_page, *m_tools, this);
    m_permissions = new WebEnginePermissions(m_profile, m_page, this);
    m_downloads = new WebEngineDownloads(m_profile, m_page, view, this);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebEngineController::onLoadFinished);
}

// QPointer yields null once the view is gone, and deleting null does nothing.
WebEngineController::~WebEngineController() {
    // The view may have been deleted with the screen it was placed in; the page goes with it.
    delete m_view.data();
}

void WebEngineController::warmUp(const QString& userDataFolder) {
    webengine::warmUp(userDataFolder);
}

QWidget* WebEngineController::widget() {
    return m_view;
}

QWebEnginePage* WebEngineController::page() const {
    return m_page;
}

WebScriptChannels& WebEngineController::channels() {
    return *m_channels;
}

WebCookies& WebEngineController::cookies() {
    return *m_cookies;
}

WebDownloads& WebEngineController::downloads() {
    return *m_downloads;
}

WebPageTools& WebEngineController::tools() {
    return *m_tools;
}

WebPermissions& WebEngineController::permissions() {
    return *m_permissions;
}

WebRenderProcess& WebEngineController::renderProcess() {
    return *m_renderProcess;
}

void WebEngineController::setJavaScriptEnabled(bool enabled) {
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

void WebEngineController::setBackgroundColor(const QColor& color) {
    m_page->setBackgroundColor(color);
}

// m_profile is the folder's profile, so this agent applies to every page on that profile.
void WebEngineController::setUserAgent(const QString& userAgent) {
    m_profile->setHttpUserAgent(userAgent);
}

void WebEngineController::setNavigationDelegate(NavigationDelegate delegate) {
    m_delegate = std::move(delegate);
}

void WebEngineController::setPageFinishedHandler(UrlHandler handler) {
    m_pageFinished = std::move(handler);
}

void WebEngineController::setWebResourceErrorHandler(UrlHandler handler) {
    m_resourceError = std::move(handler);
}

QCoro::Task<> WebEngineController::loadRequest(QUrl url) {
    // The delegate may ask for a load while the engine waits for its decision; the engine
    // must have its answer before a new navigation starts.
    if (m_deciding)
        QTimer::singleShot(0, m_page, [page = QPointer<WebEnginePage>(m_page), url] {
            // The page may be destroyed before the deferred turn runs; the load is then dropped.
            if (page)
                page->load(url);
        });
    else
        m_page->load(url);
    co_return;
}

QCoro::Task<QVariant> WebEngineController::runJavaScriptReturningResult(QString script) {
    // Shared ownership keeps the outcome alive for a callback that fires after this coroutine has
    // finished. finished is also emitted when the page is destroyed, and only done separates the
    // two cases.
    auto outcome = std::make_shared<PageCallbackOutcome>();
    connect(m_page, &QObject::destroyed, outcome.get(), &PageCallbackOutcome::finished);
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [outcome](const QVariant& value) {
        outcome->value = value;
        outcome->done = true;
        Q_EMIT outcome->finished();
    });
    // Wait only while done is still false; if the callback has already run, its signal has already
    // passed.
    if (!outcome->done)
        co_await async::afterSignal(outcome.get(), &PageCallbackOutcome::finished);
    if (!outcome->done)
        throw VarnoError(VarnoError::Kind::Script, "the page went away before the script ran");
    co_return outcome->value;
}

QCoro::Task<> WebEngineController::reload() {
    m_page->triggerAction(QWebEnginePage::Reload);
    co_return;
}

QString WebEngineController::currentUrl() const {
    return m_page->url().toString(QUrl::FullyEncoded);
}

NavigationDecision WebEngineController::decide(const QUrl& url) const {
    if (!m_delegate)
        return NavigationDecision::Navigate;
    // The rollback restores the earlier value even if the delegate throws, so a nested call leaves
    // an outer true in place.
    const QScopedValueRollback<bool> deciding(m_deciding, true);
    return m_delegate(url.toString(QUrl::FullyEncoded));
}

void WebEngineController::onLoadFinished(bool ok) {
    const QString url = currentUrl();
    // A successful load goes to the page-finished handler and a failed one to the resource-error
    // handler, both given the fully encoded URL; an unset handler drops the event.
    const UrlHandler handler = ok ? m_pageFinished : m_resourceError;
    if (handler)
        handler(url);
}
