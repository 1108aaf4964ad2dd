/*
 * FakeWebViewController implements the web view interface without any web engine. Each setter
 * appends a name to the shared FakeWebView record's calls and stores its value there, while the
 * load, script and reload coroutines first yield one event-loop turn and then record into the same
 * record. The record is held by shared pointer and outlives the controller. The controller stores
 * itself as the record's back-pointer, and tests play the page's side through the record, which
 * forwards only while that pointer is non-null. FakeWebViewFactory and RealWebViews replace the
 * platform's web view hooks while they live, and their destructors put the saved hooks back.
 */
#include "support/fake_webview_controller.h"

#include "core/async.h"
#include "core/errors.h"
#include "platform/platform.h"
#include "platform/ui/webengine_controller.h"

// Returns every recorded script containing part, in the order the scripts ran; an empty part
// matches all of them.
QStringList FakeWebView::scriptsContaining(const QString& part) const {
    QStringList found;
    for (const QString& script : scripts)
        if (script.contains(part))
            found << script;
    return found;
}

void FakeWebView::finishPage(const QString& url) {
    if (controller)
        controller->finishPage(url);
}

void FakeWebView::postMessage(const QString& channel, const QString& message) {
    if (controller)
        controller->channels().postMessage(channel, message);
}

// With no controller attached, navigation answers Prevent, whereas an attached controller with no
// delegate answers Navigate.
NavigationDecision FakeWebView::navigate(const QString& url) const {
    return controller ? controller->navigate(url) : NavigationDecision::Prevent;
}

FakeWebViewController::FakeWebViewController(std::shared_ptr<FakeWebView> log)
    : m_log(std::move(log))
    , m_widget(std::make_unique<QWidget>())
    , m_channels(new FakeWebScriptChannels(m_log, this))
    , m_cookies(new FakeWebCookies(m_log, this))
    , m_downloads(new FakeWebDownloads(m_log, this))
    , m_tools(new FakeWebPageTools(m_log, this))
    , m_permissions(new FakeWebPermissions(this))
    , m_renderProcess(new FakeWebRenderProcess(m_log, this)) {
    // The back-pointer lets the record's page-side helpers reach this controller, and lets the
    // coroutines tell whether a controller is still attached after they resume.
    m_log->controller = this;
}

FakeWebViewController::~FakeWebViewController() = default;

void FakeWebViewController::setJavaScriptEnabled(bool enabled) {
    // calls keeps the order of configuration: enabling JavaScript and then setting the user agent
    // leaves ["javaScript", "userAgent"].
    m_log->calls << QStringLiteral("javaScript");
    m_log->javaScriptEnabled = enabled;
}
void FakeWebViewController::setBackgroundColor(const QColor& color) {
    m_log->calls << QStringLiteral("background");
    m_log->backgroundColor = color;
}
void FakeWebViewController::setUserAgent(const QString& agent) {
    m_log->calls << QStringLiteral("userAgent");
    m_log->userAgent = agent;
}
void FakeWebViewController::setNavigationDelegate(NavigationDelegate delegate) {
    m_log->calls << QStringLiteral("navigation");
    m_delegate = std::move(delegate);
}
void FakeWebViewController::setPageFinishedHandler(UrlHandler handler) {
    m_log->calls << QStringLiteral("pageFinished");
    m_pageFinished = std::move(handler);
}
void FakeWebViewController::setWebResourceErrorHandler(UrlHandler handler) {
    m_log->calls << QStringLiteral("resourceError");
    m_resourceError = std::move(handler);
}

// Every answer arrives on a later turn of the event loop, as from a real web view.
QCoro::Task<> FakeWebViewController::loadRequest(QUrl url) {
    // Copying the shared pointer keeps the record alive across the suspension; nothing after the
    // await reads this.
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    // failLoads throws only after the yield, so the failure reaches the caller on a later turn and
    // the URL is not recorded.
    if (log->failLoads)
        throw VarnoError(VarnoError::Kind::Script, "load refused");
    log->loads << url;
    // The load is recorded in loads either way, but currentUrl moves only while a controller is
    // attached.
    if (log->controller)
        log->currentUrl = url.toString();
}

QCoro::Task<QVariant> FakeWebViewController::runJavaScriptReturningResult(QString script) {
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    // If no controller is attached once the yield ends, the script fails with "web view gone" and
    // is not recorded.
    if (!log->controller)
        throw VarnoError(VarnoError::Kind::Script, "web view gone");
    log->scripts << script;
    // The script is recorded before failScript is consulted, so scripts that fail still appear in
    // scripts.
    if (log->failScript && log->failScript(script))
        throw VarnoError(VarnoError::Kind::Script, "script failed");
    // Scripts that report whether they ran in a service page report true unless told.
    co_return log->scriptResult ? log->scriptResult(script) : QVariant(true);
}

QCoro::Task<> FakeWebViewController::reload() {
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    ++log->reloads;
}

// The URL becomes current before the handler runs, so a handler reading currentUrl sees the
// finished page.
void FakeWebViewController::finishPage(const QString& url) {
    m_log->currentUrl = url;
    if (m_pageFinished)
        m_pageFinished(url);
}

NavigationDecision FakeWebViewController::navigate(const QString& url) const {
    return m_delegate ? m_delegate(url) : NavigationDecision::Navigate;
}

FakeWebViewFactory::FakeWebViewFactory()
    : m_saved(Platform::instance().webViews) {
    // Each created view gets a fresh record holding its user data folder. The factory keeps its
    // own pointer to that record, which last() and created() read. The lambda captures this, so
    // the factory must outlive any view creation that goes through the hook.
    Platform::instance().webViews = [this](const QString& folder) -> std::unique_ptr<WebViewController> {
        auto log = std::make_shared<FakeWebView>();
        log->userDataFolder = folder;
        m_views.push_back(log);
        return std::make_unique<FakeWebViewController>(log);
    };
}

FakeWebViewFactory::~FakeWebViewFactory() {
    Platform::instance().webViews = m_saved;
}

RealWebViews::RealWebViews()
    : m_saved(Platform::instance().webViews)
    , m_savedWarmUp(Platform::instance().warmWebViews) {
    // Both the factory and the warm-up hook are replaced, and the destructor restores both saved
    // values.
    Platform::instance().webViews = [](const QString& folder) -> std::unique_ptr<WebViewController> {
        return std::make_unique<WebEngineController>(folder);
    };
    Platform::instance().warmWebViews = [](const QString& folder) {
        WebEngineController::warmUp(folder);
    };
}

RealWebViews::~RealWebViews() {
    Platform::instance().webViews = m_saved;
    Platform::instance().warmWebViews = m_savedWarmUp;
}
