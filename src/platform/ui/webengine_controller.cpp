#include "platform/ui/webengine_controller.h"

#include "core/async.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/service_origin.h"
#include "platform/ui/webengine_rendering.h"
#include "platform/ui/webengine_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QNetworkCookie>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineNotification>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

namespace {

const QString channelScriptName = QStringLiteral("varno-js-channels");

// One profile per folder for the whole process: two views on one folder (a new home
// screen while the old one is still going) must not open the same storage twice.
QWebEngineProfile* profileFor(const QString& folder) {
    static QHash<QString, QWebEngineProfile*> profiles;
    const QString key = QDir::cleanPath(folder);
    if (QWebEngineProfile* existing = profiles.value(key))
        return existing;
    const QString storageName =
        QStringLiteral("varno-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    if (profiles.isEmpty())
        webengine::engineStarting();
    auto* profile = new QWebEngineProfile(storageName, QCoreApplication::instance());
    profile->setPersistentStoragePath(key);
    profile->setCachePath(QDir(key).filePath(QStringLiteral("Cache")));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setNotificationPresenter([profile](std::unique_ptr<QWebEngineNotification> notification) {
        WebEngineController::presentNotification(profile, std::move(notification));
    });
    webengine::engineStarted();
    profiles.insert(key, profile);
    return profile;
}

// The channel's transport lives in a script world of its own, out of the page's reach.
constexpr quint32 channelWorld = QWebEngineScript::ApplicationWorld;
const QString shellPostEvent = QStringLiteral("varno-shell-post");

QString jsonText(const QStringList& values) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// In the page's own world: `window[name].postMessage(text)` from the first line of a
// document of the service, handed to the channel's world as an event on the document.
// Other documents get nothing.
QString pageChannelScript(const QStringList& names) {
    return QStringLiteral(R"JS((function () {
var origins = %1, names = %2, eventName = %3;
if (origins.indexOf(location.origin) < 0) return;
names.forEach(function (name) {
    if (window[name]) return;
    window[name] = {
        postMessage: function (message) {
            document.dispatchEvent(new CustomEvent(eventName, {detail: JSON.stringify([name, message])}));
        }
    };
});
})();
)JS")
        .arg(jsonText(serviceOriginTexts()), jsonText(names), jsonText({shellPostEvent}).mid(1).chopped(1));
}

// In the channel's world: forwards what a document of the service posts; its own
// document's origin is checked on every message, so no other document ever reaches the
// channel. Messages wait here until the channel to the client is up.
QString forwardingScript(const QStringList& names) {
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    return QStringLiteral("(function () {\n") + QString::fromUtf8(library.readAll()) +
           QStringLiteral(R"JS(
var origins = %1, names = %2, eventName = %3;
function ours() { return origins.indexOf(location.origin) >= 0; }
if (!ours()) return;
var objects = null;
var queue = [];
document.addEventListener(eventName, function (event) {
    if (!ours() || typeof event.detail !== 'string') return;
    var posted;
    try { posted = JSON.parse(event.detail); } catch (e) { return; }
    if (!Array.isArray(posted) || posted.length !== 2 || names.indexOf(posted[0]) < 0) return;
    queue.push(posted);
    flush();
});
function flush() {
    if (!objects || !ours()) return;
    while (queue.length) {
        var posted = queue.shift();
        var target = objects[posted[0]];
        if (target) target.postMessage(posted[1]);
    }
}
function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) return false;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        objects = channel.objects;
        flush();
    });
    return true;
}
if (!connect()) {
    var tries = 0;
    var timer = setInterval(function () {
        if (connect() || ++tries > 500) clearInterval(timer);
    }, 10);
}
})();
)JS")
               .arg(jsonText(serviceOriginTexts()), jsonText(names),
                    jsonText({shellPostEvent}).mid(1).chopped(1));
}

QWebEngineScript documentScript(const QString& name, quint32 world, const QString& source,
                                bool subFrames = false) {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(subFrames);
    script.setSourceCode(source);
    return script;
}

// Frames inside the page do not print it.
const QString framePrintScript = QStringLiteral(R"JS((function () {
if (window === window.top) return;
try {
    Object.defineProperty(window, 'print', {value: function () {}, writable: false, configurable: false});
} catch (e) {}
})();
)JS");

// The controllers alive, oldest first: a profile's notifications go to the newest.
QList<QPointer<WebEngineController>>& liveControllers() {
    static QList<QPointer<WebEngineController>> controllers;
    return controllers;
}

// Where the engine looks for spelling dictionaries, in its own order.
bool dictionaryInstalled(const QString& language) {
    const QString file = language + QStringLiteral(".bdic");
    QStringList folders;
    if (const QString set = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH"); !set.isEmpty())
        folders << set;
    else
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/qtwebengine_dictionaries")
                << QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/qtwebengine_dictionaries");
    for (const QString& folder : folders)
        if (QFileInfo::exists(QDir(folder).filePath(file)))
            return true;
    return false;
}

std::optional<WebViewController::PageFeature> pageFeature(int feature) {
    using F = WebViewController::PageFeature;
    switch (QWebEnginePage::Feature(feature)) {
    case QWebEnginePage::Notifications:
        return F::Notifications;
    case QWebEnginePage::Geolocation:
        return F::Location;
    case QWebEnginePage::MediaAudioCapture:
        return F::Microphone;
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
        return F::Camera;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return F::ScreenCapture;
    case QWebEnginePage::MouseLock:
        return F::PointerLock;
    }
    return std::nullopt;
}

} // namespace

// The object a channel name stands for on the page's side of the web channel.
class ShellChannelObject : public QObject {
    Q_OBJECT
public:
    ShellChannelObject(WebEngineController* owner, QString name)
        : QObject(owner)
        , m_owner(owner)
        , m_name(std::move(name)) {}
    Q_INVOKABLE void postMessage(const QJsonValue& message) {
        m_owner->deliverMessage(m_name, message.toVariant());
    }

private:
    WebEngineController* m_owner;
    QString m_name;
};

namespace {

bool isBlank(const QUrl& url) {
    return url.isEmpty() || url.scheme() == QLatin1String("about");
}

// Who asked for each request of a page: the engine tells the origin of the document
// that started it and whether it loads a frame inside the page.
class RequestWitness final : public QWebEngineUrlRequestInterceptor {
public:
    struct Seen {
        QUrl url;
        QUrl initiator;
        bool subFrame = false;
    };
    // Called for a window's own address; true blocks the request.
    std::function<bool(const Seen& seen)> onMainFrame;

    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        using R = QWebEngineUrlRequestInfo;
        const R::ResourceType type = info.resourceType();
        const Seen seen{info.requestUrl().adjusted(QUrl::RemoveFragment), info.initiator(),
                        type == R::ResourceTypeSubFrame};
        if (type == R::ResourceTypeMainFrame && onMainFrame && onMainFrame(seen)) {
            info.block(true);
            return;
        }
        switch (type) {
        case R::ResourceTypeStylesheet:
        case R::ResourceTypeScript:
        case R::ResourceTypeImage:
        case R::ResourceTypeFontResource:
        case R::ResourceTypeMedia:
        case R::ResourceTypeFavicon:
        case R::ResourceTypePing:
        case R::ResourceTypeCspReport:
        case R::ResourceTypePrefetch:
            return; // never a download
        default:
            break;
        }
        m_seen.append(seen);
        if (m_seen.size() > 128)
            m_seen.removeFirst();
    }

    // The newest request for `url`, if one was seen.
    std::optional<Seen> find(const QUrl& url) const {
        const QUrl wanted = url.adjusted(QUrl::RemoveFragment);
        for (auto it = m_seen.crbegin(); it != m_seen.crend(); ++it)
            if (it->url == wanted)
                return *it;
        return std::nullopt;
    }

private:
    QList<Seen> m_seen;
};

// A request started by the service's own document (or by the client itself).
bool fromServiceDocument(const RequestWitness::Seen& seen) {
    return !seen.subFrame && (seen.initiator.isEmpty() || isServiceOrigin(seen.initiator));
}

// A window the page opened (window.open, a link with a target). It is never shown: its
// first real address gets the decision a link of the service's document would get, in
// the application's view or the browser, and then the window is gone. A window that
// another document opened never loads into the view.
class PendingWindowPage final : public QWebEnginePage {
public:
    PendingWindowPage(QWebEngineProfile* profile, WebEngineController* owner, QWebEnginePage* opener)
        : QWebEnginePage(profile, opener)
        , m_owner(owner)
        , m_opener(opener)
        , m_witness(new RequestWitness(this)) {
        m_witness->onMainFrame = [this](const RequestWitness::Seen& seen) {
            decide(seen);
            return true;
        };
        connect(this, &QWebEnginePage::windowCloseRequested, this, &QObject::deleteLater);
        // A window that never gets an address does not stay around.
        QTimer::singleShot(std::chrono::minutes(1), this, &QObject::deleteLater);
    }

    void watchRequests() { setUrlRequestInterceptor(m_witness); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame || isBlank(url) || m_decided)
            return !m_decided;
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return true; // decided once the engine tells who asked for it
        // Nothing else loads in a window; the policy sees it as the page's document's.
        decide({url, m_opener ? m_opener->url() : QUrl(), false});
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    void decide(const RequestWitness::Seen& seen) {
        if (m_decided || !m_owner)
            return;
        m_decided = true;
        const bool fromService = fromServiceDocument(seen) && m_opener && isServiceOrigin(m_opener->url());
        if (m_owner->decide(seen.url) == NavigationDecision::Navigate && fromService && m_opener)
            QTimer::singleShot(0, m_opener, [opener = m_opener, url = seen.url] {
                if (opener)
                    opener->load(url);
            });
        deleteLater();
    }

    QPointer<WebEngineController> m_owner;
    QPointer<QWebEnginePage> m_opener;
    RequestWitness* m_witness;
    bool m_decided = false;
};

// The same JavaScript dialog text the engine gives a page's "leave this page?" question.
QString leavePageQuestion() {
    return QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

} // namespace

class WebEnginePage final : public QWebEnginePage {
    Q_OBJECT
public:
    static constexpr int maxPendingWindows = 4;

    // A page warmed ahead of its view gets its owner when a controller takes it over;
    // until then it goes nowhere.
    WebEnginePage(QWebEngineProfile* profile, WebEngineController* owner, QObject* parent)
        : QWebEnginePage(profile, parent)
        , m_owner(owner)
        , m_witness(new RequestWitness(this)) {
        setUrlRequestInterceptor(m_witness);
        // New windows (target "_blank", window.open) need a click or key press. They get
        // the same decision as a link once their address is known; a blank one waits for
        // its first address, so it never replaces the application, and only a few wait
        // at a time.
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            // A window is refused by not taking it: it is never shown and goes at once.
            if (!m_owner || !request.isUserInitiated())
                return;
            const bool blank = isBlank(request.requestedUrl());
            if (blank && m_pendingWindows >= maxPendingWindows)
                return;
            auto* window = new PendingWindowPage(this->profile(), m_owner, this);
            if (blank) {
                ++m_pendingWindows;
                connect(window, &QObject::destroyed, this, [this] { --m_pendingWindows; });
            }
            request.openIn(window);
            window->watchRequests(); // the engine's page taken over has no interceptor yet
        });
    }

    void setOwner(WebEngineController* owner) { m_owner = owner; }
    RequestWitness* witness() const { return m_witness; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // Frames inside a page load as the page asks; only the page itself is policed.
        return !isMainFrame || (m_owner && m_owner->decide(url) == NavigationDecision::Navigate);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    // The engine's own dialogs wait in a nested event loop, during which the window can
    // neither close nor quit. An alert is shown without waiting; a question the page
    // would have to wait for is answered "no", except the engine's "leave this page?",
    // which is answered "yes": a page never keeps the user in.
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override {
        if (m_owner)
            m_owner->showAlert(securityOrigin, message);
    }
    bool javaScriptConfirm(const QUrl&, const QString& message) override {
        return message == leavePageQuestion();
    }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }

private:
    QPointer<WebEngineController> m_owner;
    RequestWitness* m_witness;
    int m_pendingWindows = 0;
};

namespace {

// The answer of one script run, or the page going away first.
class ScriptOutcome : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QVariant value;
Q_SIGNALS:
    void finished();
};

// A hidden view and page started ahead of the first controller on a folder.
struct WarmView {
    QPointer<QWebEngineView> view;
    QPointer<WebEnginePage> page;
    QMetaObject::Connection quitting;
};

QHash<QString, WarmView>& warmViews() {
    static QHash<QString, WarmView> views;
    return views;
}

WarmView newView(QWebEngineProfile* profile, WebEngineController* owner) {
    WarmView made;
    made.view = new WebEngineView();
    made.page = new WebEnginePage(profile, owner, made.view);
    made.view->setPage(made.page);
    return made;
}

// The warmed view of `folder`, given to its first controller; a new one for the others.
WarmView takeView(const QString& folder, QWebEngineProfile* profile, WebEngineController* owner) {
    const WarmView warm = warmViews().take(QDir::cleanPath(folder));
    QObject::disconnect(warm.quitting);
    if (!warm.view || !warm.page)
        return newView(profile, owner);
    warm.page->setOwner(owner);
    return warm;
}

} // namespace

void WebEngineController::warmUp(const QString& userDataFolder) {
    const QString key = QDir::cleanPath(userDataFolder);
    if (warmViews().contains(key))
        return;
    warmViews().insert(key, WarmView());
    // Each step on its own turn of the event loop, so that the screen shown meanwhile
    // keeps painting between them: first the engine and the profile (the long one), then
    // a hidden page whose renderer starts on its empty first document. Nothing is loaded
    // and no cookie is touched.
    QTimer::singleShot(0, qApp, [key] {
        QWebEngineProfile* profile = profileFor(key);
        QTimer::singleShot(0, profile, [key, profile] {
            if (!warmViews().contains(key))
                return; // a controller came first
            WarmView warm = newView(profile, nullptr);
            // A page still waiting when the client quits goes before its profile does.
            warm.quitting = QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                                             [view = warm.view] { delete view.data(); });
            warmViews().insert(key, warm);
            // Asking the page for anything starts it; an empty script is the least.
            warm.page->runJavaScript(QStringLiteral("void 0"));
        });
    });
}

WebEngineController::WebEngineController(const QString& userDataFolder, QObject* parent)
    : WebViewController(parent)
    , m_profile(profileFor(userDataFolder)) {
    const WarmView warm = takeView(userDataFolder, m_profile, this);
    m_view = warm.view;
    m_page = warm.page;
    m_channel = new QWebChannel(m_page);
    auto* view = static_cast<WebEngineView*>(m_view.data());
    m_page->setWebChannel(m_channel, channelWorld);
    m_page->scripts().insert(documentScript(QStringLiteral("varno-frame-print"), QWebEngineScript::MainWorld,
                                            framePrintScript, true));
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    view->onZoomWheel = [this](int steps) {
        Q_EMIT zoomWheel(steps);
    };
    // The page reads nothing from the clipboard and asks for nothing on its own.
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    connect(m_page, &QWebEnginePage::loadStarted, this, &WebEngineController::onLoadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebEngineController::onLoadFinished);
    connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                onFeaturePermissionRequested(origin, int(feature));
            });
    connect(m_page, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(m_page, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] { Q_EMIT renderProcessGone(); });
    connect(m_page, &QWebEnginePage::printRequested, this, &WebEngineController::onPrintRequested);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            &WebEngineController::onDownloadRequested);
    liveControllers().append(this);
}

WebEngineController::~WebEngineController() {
    liveControllers().removeAll(this);
    liveControllers().removeAll(nullptr);
    // The view may have been deleted with the screen it was placed in; the page goes with it.
    delete m_view.data();
}

QWidget* WebEngineController::widget() {
    return m_view;
}

void WebEngineController::setJavaScriptEnabled(bool enabled) {
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

void WebEngineController::setBackgroundColor(const QColor& color) {
    m_page->setBackgroundColor(color);
}

void WebEngineController::addJavaScriptChannel(const QString& name, MessageHandler handler) {
    if (!m_messageHandlers.contains(name))
        m_channel->registerObject(name, new ShellChannelObject(this, name));
    m_messageHandlers.insert(name, std::move(handler));

    QWebEngineScriptCollection& scripts = m_page->scripts();
    for (const QWebEngineScript& old : scripts.find(channelScriptName))
        scripts.remove(old);
    const QStringList names = m_messageHandlers.keys();
    scripts.insert(documentScript(channelScriptName, QWebEngineScript::MainWorld, pageChannelScript(names)));
    scripts.insert(documentScript(channelScriptName, channelWorld, forwardingScript(names)));
}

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
            if (page)
                page->load(url);
        });
    else
        m_page->load(url);
    co_return;
}

QCoro::Task<QVariant> WebEngineController::runJavaScriptReturningResult(QString script) {
    auto outcome = std::make_shared<ScriptOutcome>();
    connect(m_page, &QObject::destroyed, outcome.get(), &ScriptOutcome::finished);
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [outcome](const QVariant& value) {
        outcome->value = value;
        outcome->done = true;
        Q_EMIT outcome->finished();
    });
    if (!outcome->done)
        co_await async::afterSignal(outcome.get(), &ScriptOutcome::finished);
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

QCoro::Task<> WebEngineController::clearCookies() {
    // Queued on the store in order, so a cookie set after this survives it.
    m_profile->cookieStore()->deleteAllCookies();
    co_return;
}

QCoro::Task<> WebEngineController::setCookie(QString name, QString value, QUrl origin, QString path) {
    if (name.isEmpty() || !origin.isValid() || origin.host().isEmpty())
        throw VarnoError(VarnoError::Kind::Script, "a cookie needs a name and an origin");
    // No domain attribute: the store then keeps it for the origin's host alone.
    QNetworkCookie cookie(name.toUtf8(), value.toUtf8());
    cookie.setPath(path.isEmpty() ? QStringLiteral("/") : path);
    cookie.setSecure(origin.scheme() == QLatin1String("https"));

    QWebEngineCookieStore* store = m_profile->cookieStore();
    // Queued on the store in order: a load started after this carries the cookie. The
    // store only announces cookies once its network context runs (after the first
    // load), so waiting for that announcement would hold up the very first hand-off.
    store->setCookie(cookie, origin);
    co_return;
}

NavigationDecision WebEngineController::decide(const QUrl& url) const {
    if (!m_delegate)
        return NavigationDecision::Navigate;
    const QScopedValueRollback<bool> deciding(m_deciding, true);
    return m_delegate(url.toString(QUrl::FullyEncoded));
}

void WebEngineController::deliverMessage(const QString& name, const QVariant& message) const {
    if (message.typeId() != QMetaType::QString || !isServiceOrigin(m_page->url()))
        return;
    const MessageHandler handler = m_messageHandlers.value(name);
    if (handler)
        handler(message.toString());
}

QWebEnginePage* WebEngineController::page() const {
    return m_page;
}

void WebEngineController::setZoomFactor(qreal factor) {
    m_zoomFactor = factor;
    m_page->setZoomFactor(factor);
}

QCoro::Task<WebViewController::FindResult> WebEngineController::findText(QString text, bool backward) {
    auto outcome = std::make_shared<ScriptOutcome>();
    connect(m_page, &QObject::destroyed, outcome.get(), &ScriptOutcome::finished);
    const QWebEnginePage::FindFlags flags =
        backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags();
    m_page->findText(text, flags, [outcome](const QWebEngineFindTextResult& result) {
        outcome->value = QVariant::fromValue(QPoint(result.numberOfMatches(), result.activeMatch()));
        outcome->done = true;
        Q_EMIT outcome->finished();
    });
    if (!outcome->done)
        co_await async::afterSignal(outcome.get(), &ScriptOutcome::finished);
    const QPoint counts = outcome->value.toPoint();
    co_return FindResult{counts.x(), counts.y()};
}

void WebEngineController::printPage() {
    QWebEngineView* view = m_view;
    if (!view || m_printer)
        return; // one print at a time
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(m_printer.get(), view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: the window still closes and the client still quits while it is shown.
    dialog->setWindowModality(Qt::NonModal);
    connect(dialog, &QDialog::finished, this, [this, view = QPointer<QWebEngineView>(view)](int result) {
        if (result == QDialog::Accepted && view) {
            connect(
                view, &QWebEngineView::printFinished, this, [this] { m_printer.reset(); },
                Qt::SingleShotConnection);
            view->print(m_printer.get());
        } else {
            m_printer.reset();
        }
    });
    dialog->show();
}

void WebEngineController::onPrintRequested() {
    // window.print: the service's own document, after the user clicked in it (frames
    // inside the page have no print of their own).
    if (!isServiceOrigin(m_page->url()) || !takeUserGesture())
        return;
    printPage();
}

bool WebEngineController::takeUserGesture() {
    const auto* view = static_cast<const WebEngineView*>(m_view.data());
    if (!view || view->gestures() == m_usedGesture || !view->sinceLastGesture().isValid() ||
        view->sinceLastGesture().elapsed() > std::chrono::milliseconds(gestureLifetime).count())
        return false;
    m_usedGesture = view->gestures();
    return true;
}

void WebEngineController::showAlert(const QUrl& securityOrigin, const QString& message) {
    if (!isServiceOrigin(securityOrigin) || !isServiceOrigin(m_page->url()) || !m_view ||
        (m_alert && m_alert->isVisible()))
        return;
    // Like a browser's "stop this page's dialogs", for the rest of this page load.
    if (m_dialogsStopped || !m_dialogs.take()) {
        m_dialogsStopped = true;
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, QGuiApplication::applicationDisplayName(), message,
                                QMessageBox::Ok, m_view);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    m_alert = box;
    box->show();
}

void WebEngineController::onLoadStarted() {
    m_dialogs.reset();
    m_dialogsStopped = false;
}

void WebEngineController::setSpellCheckLanguage(QString language) {
    if (language.isEmpty() || !dictionaryInstalled(language)) {
        m_profile->setSpellCheckEnabled(false);
        return;
    }
    m_profile->setSpellCheckLanguages({language});
    m_profile->setSpellCheckEnabled(true);
}

void WebEngineController::setDownloadDelegate(DownloadDelegate delegate) {
    m_downloadDelegate = std::move(delegate);
}

void WebEngineController::setPermissionDelegate(PermissionDelegate delegate) {
    m_permissionDelegate = std::move(delegate);
}

void WebEngineController::setNotificationHandler(NotificationHandler handler) {
    m_notificationHandler = std::move(handler);
}

qint64 WebEngineController::renderProcessId() const {
    return m_page->renderProcessPid();
}

bool WebEngineController::terminateRenderProcess(qint64 processId) {
#ifdef Q_OS_UNIX
    // The engine offers no way to end a renderer that stopped answering. The id asked
    // about must still be this page's renderer: an ended one's id may be anyone's now.
    if (processId <= 0 || processId != m_page->renderProcessPid())
        return false;
    return ::kill(pid_t(processId), SIGKILL) == 0;
#else
    Q_UNUSED(processId);
    return false;
#endif
}

bool WebEngineController::waitingForUser() const {
    return m_printer != nullptr;
}

void WebEngineController::presentNotification(QWebEngineProfile* profile,
                                              std::unique_ptr<QWebEngineNotification> notification) {
    const auto& controllers = liveControllers();
    for (auto it = controllers.rbegin(); it != controllers.rend(); ++it) {
        WebEngineController* controller = *it;
        if (!controller || controller->m_profile != profile || !controller->m_notificationHandler)
            continue;
        // The page hears of it as shown only when it was.
        if (controller->m_notificationHandler(
                {notification->origin(), notification->title(), notification->message()}))
            notification->show();
        return;
    }
}

void WebEngineController::onDownloadRequested(QWebEngineDownloadRequest* request) {
    // The profile is shared: each view takes its own page's downloads. One that is not
    // accepted here is cancelled by the engine.
    if (request->page() != m_page)
        return;
    if (request->isSavePageDownload() || !m_downloadDelegate || !fromServiceDocument(request)) {
        request->cancel();
        return;
    }
    const QString path =
        m_downloadDelegate({request->suggestedFileName(), request->url(), takeUserGesture()});
    if (path.isEmpty()) {
        request->cancel();
        return;
    }
    const QFileInfo target(path);
    request->setDownloadDirectory(target.absolutePath());
    request->setDownloadFileName(target.fileName());
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, request, path] {
        if (request->isFinished())
            Q_EMIT downloadFinished(path, request->state() == QWebEngineDownloadRequest::DownloadCompleted);
    });
    request->accept();
}

bool WebEngineController::fromServiceDocument(const QWebEngineDownloadRequest* request) const {
    if (!isServiceOrigin(m_page->url()))
        return false;
    const QUrl url = request->url();
    // A blob carries the origin of the document that made it.
    if (url.scheme() == QLatin1String("blob"))
        return isServiceOrigin(QUrl(url.path()));
    const std::optional<RequestWitness::Seen> seen = m_page->witness()->find(url);
    return seen && ::fromServiceDocument(*seen);
}

void WebEngineController::onFeaturePermissionRequested(const QUrl& origin, int feature) {
    const std::optional<PageFeature> asked = pageFeature(feature);
    const bool granted = asked && m_permissionDelegate && m_permissionDelegate(origin, *asked);
    m_page->setFeaturePermission(origin, QWebEnginePage::Feature(feature),
                                 granted ? QWebEnginePage::PermissionGrantedByUser
                                         : QWebEnginePage::PermissionDeniedByUser);
}

void WebEngineController::onLoadFinished(bool ok) {
    // The engine may drop the zoom on a navigation to another site.
    if (!qFuzzyCompare(m_page->zoomFactor(), m_zoomFactor))
        m_page->setZoomFactor(m_zoomFactor);
    const QString url = currentUrl();
    const UrlHandler handler = ok ? m_pageFinished : m_resourceError;
    if (handler)
        handler(url);
}

#include "webengine_controller.moc"
