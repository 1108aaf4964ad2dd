/*
 * Fake web view facets that record what they are asked into a shared FakeWebView log and let a
 * test play the page's side. Each facet holds the log through a shared pointer, so the records
 * outlive the facet. Asynchronous calls wait zero milliseconds first, so their answers arrive on a
 * later turn of the event loop. Page-side calls reach only the handlers or delegates the code
 * under test set, and do nothing without one.
 */
#include "support/fake_web_facets.h"

#include "core/async.h"
#include "core/errors.h"

FakeWebScriptChannels::FakeWebScriptChannels(std::shared_ptr<FakeWebView> log, QObject* parent)
    : WebScriptChannels(parent)
    , m_log(std::move(log)) {}

void FakeWebScriptChannels::addJavaScriptChannel(const QString& name, MessageHandler handler) {
    m_log->calls << QStringLiteral("channel");
    m_log->channels << name;
    // The log records every add, but the hash keeps only the last handler given for a name.
    m_handlers.insert(name, std::move(handler));
}

void FakeWebScriptChannels::postMessage(const QString& channel, const QString& message) const {
    // A message to a channel nobody added is dropped.
    const auto it = m_handlers.constFind(channel);
    if (it != m_handlers.constEnd())
        it.value()(message);
}

FakeWebCookies::FakeWebCookies(std::shared_ptr<FakeWebView> log, QObject* parent)
    : WebCookies(parent)
    , m_log(std::move(log)) {}

QCoro::Task<> FakeWebCookies::clearCookies() {
    // The local copy keeps the log reachable after the wait without going through the facet, which
    // may be deleted by then.
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    ++log->cookieClears;
    log->cookies.clear();
}

QCoro::Task<> FakeWebCookies::setCookie(QString name, QString value, QUrl origin, QString path) {
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    // The refusal comes after the wait, like a real answer, and nothing is stored.
    if (log->failCookies)
        throw VarnoError(VarnoError::Kind::Script, "cookie refused");
    log->cookies.push_back({name, value, origin, path});
}

FakeWebDownloads::FakeWebDownloads(std::shared_ptr<FakeWebView> log, QObject* parent)
    : WebDownloads(parent)
    , m_log(std::move(log)) {}

QString FakeWebDownloads::offerDownload(const QString& suggestedName, bool clicked) {
    const QUrl file(QStringLiteral("http://127.0.0.1/export"));
    // Without a delegate the offer is refused with an empty path.
    return m_delegate ? m_delegate({suggestedName, file, clicked, QUrl(m_log->currentUrl)}) : QString();
}

FakeWebPageTools::FakeWebPageTools(std::shared_ptr<FakeWebView> log, QObject* parent)
    : WebPageTools(parent)
    , m_log(std::move(log)) {}

QCoro::Task<WebPageTools::FindResult> FakeWebPageTools::findText(QString text, bool backward) {
    auto log = m_log;
    co_await async::sleep(std::chrono::milliseconds(0));
    log->searches.append({text, backward});
    // Empty text or no scripted findResult gives a default FindResult.
    co_return log->findResult && !text.isEmpty() ? log->findResult(text, backward) : FindResult{};
}

bool FakeWebPermissions::askPermission(const QUrl& origin, PageFeature feature) const {
    return m_permissions && m_permissions(origin, feature);
}

bool FakeWebPermissions::notify(const PageNotice& notice) const {
    return m_notifications && m_notifications(notice);
}

FakeWebRenderProcess::FakeWebRenderProcess(std::shared_ptr<FakeWebView> log, QObject* parent)
    : WebRenderProcess(parent)
    , m_log(std::move(log)) {}

bool FakeWebRenderProcess::terminateRenderProcess(qint64 processId) {
    // Only the current, positive id ends a process: with 4242 current, ending 4242 returns true
    // and makes 4243 current, so a second 4242 returns false.
    if (processId <= 0 || processId != m_log->renderProcess)
        return false;
    ++m_log->terminations;
    ++m_log->renderProcess;
    Q_EMIT renderProcessGone();
    return true;
}
