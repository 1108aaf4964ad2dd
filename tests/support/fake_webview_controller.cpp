#include "support/fake_webview_controller.h"

#include "core/async.h"
#include "core/errors.h"
#include "platform/platform.h"
#include "platform/ui/webengine_controller.h"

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
        controller->postMessage(channel, message);
}

NavigationDecision FakeWebView::navigate(const QString& url) const {
    return controller ? controller->navigate(url) : NavigationDecision::Prevent;
}

FakeWebViewController::FakeWebViewController(std::shared_ptr<FakeWebView> log)
    : m_log(std::move(log))
    , m_widget(std::make_unique<QWidget>()) {
    m_log->controller = this;
}

FakeWebViewController::~FakeWebViewController() = default;

void FakeWebViewController::setJavaScriptEnabled(bool enabled) {
    m_log->calls << QStringLiteral("javaScript");
    m_log->javaScriptEnabled = enabled;
}
void FakeWebViewController::setBackgroundColor(const QColor& color) {
    m_log->calls << QStringLiteral("background");
    m_log->backgroundColor = color;
}
void FakeWebViewController::addJavaScriptChannel(const QString& name, MessageHandler handler) {
    m_log->calls << QStringLiteral("channel");
    m_log->channels << name;
    m_channels.insert(name, std::move(handler));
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
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    if (log->failLoads)
        throw VarnoError(VarnoError::Kind::Script, "load refused");
    log->loads << url;
    if (log->controller)
        log->controller->m_current = url.toString();
}

QCoro::Task<QVariant> FakeWebViewController::runJavaScriptReturningResult(QString script) {
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    if (!log->controller)
        throw VarnoError(VarnoError::Kind::Script, "web view gone");
    log->scripts << script;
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

QCoro::Task<> FakeWebViewController::clearCookies() {
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    ++log->cookieClears;
    log->cookies.clear();
}

QCoro::Task<> FakeWebViewController::setCookie(QString name, QString value, QUrl origin, QString path) {
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    if (log->failCookies)
        throw VarnoError(VarnoError::Kind::Script, "cookie refused");
    log->cookies.push_back({name, value, origin, path});
}

QCoro::Task<WebViewController::FindResult> FakeWebViewController::findText(QString text, bool backward) {
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    log->searches.append({text, backward});
    co_return log->findResult && !text.isEmpty() ? log->findResult(text, backward) : FindResult{};
}

bool FakeWebViewController::terminateRenderProcess(qint64 processId) {
    if (processId <= 0 || processId != m_log->renderProcess)
        return false;
    ++m_log->terminations;
    ++m_log->renderProcess;
    Q_EMIT renderProcessGone();
    return true;
}

QString FakeWebViewController::offerDownload(const QString& suggestedName, bool clicked) {
    return m_downloads
               ? m_downloads({suggestedName, QUrl(QStringLiteral("http://127.0.0.1/export")), clicked})
               : QString();
}

bool FakeWebViewController::askPermission(const QUrl& origin, PageFeature feature) const {
    return m_permissions && m_permissions(origin, feature);
}

bool FakeWebViewController::notify(const PageNotice& notice) const {
    return m_notifications && m_notifications(notice);
}

void FakeWebViewController::finishPage(const QString& url) {
    m_current = url;
    if (m_pageFinished)
        m_pageFinished(url);
}

void FakeWebViewController::postMessage(const QString& channel, const QString& message) {
    const auto it = m_channels.constFind(channel);
    if (it != m_channels.constEnd())
        it.value()(message);
}

NavigationDecision FakeWebViewController::navigate(const QString& url) const {
    return m_delegate ? m_delegate(url) : NavigationDecision::Navigate;
}

FakeWebViewFactory::FakeWebViewFactory()
    : m_saved(Platform::instance().webViews) {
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
