#include "platform/ui/webengine_controller.h"

#include "core/config.h"
#include "core/errors.h"
#include "platform/ui/webengine_rendering.h"
#include "platform/ui/webengine_view.h"
#include "platform/webview_navigation.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLibraryInfo>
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

// Makes `window[name].postMessage(text)` usable from the first line of every document;
// messages wait in the page until the channel to the client is up.
QString channelScript(const QStringList& names) {
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    const QString namesJson =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
    return QStringLiteral("(function () {\n") + QString::fromUtf8(library.readAll()) + QStringLiteral(R"JS(
var names = )JS") +
           namesJson + QStringLiteral(R"JS(;
var objects = null;
var queues = {};
names.forEach(function (name) {
    if (window[name]) return;
    queues[name] = [];
    window[name] = {
        postMessage: function (message) {
            queues[name].push(message);
            flush();
        }
    };
});
function flush() {
    if (!objects) return;
    Object.keys(queues).forEach(function (name) {
        var target = objects[name];
        while (target && queues[name].length) target.postMessage(queues[name].shift());
    });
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
)JS");
}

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

// A window the page opened blank (window.open() or "about:blank", to be given an address
// by script). It is never shown: its first real address gets the decision a link would
// get, in the application's view or the browser, and then the window is gone.
class PendingWindowPage final : public QWebEnginePage {
public:
    PendingWindowPage(QWebEngineProfile* profile, WebEngineController* owner, QWebEnginePage* opener)
        : QWebEnginePage(profile, opener)
        , m_owner(owner)
        , m_opener(opener) {
        // A window that never gets an address does not stay around.
        QTimer::singleShot(std::chrono::minutes(1), this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame || isBlank(url))
            return true;
        if (m_owner->decide(url) == NavigationDecision::Navigate && m_opener)
            QTimer::singleShot(0, m_opener, [opener = m_opener, url] {
                if (opener)
                    opener->load(url);
            });
        deleteLater();
        return false;
    }

private:
    WebEngineController* m_owner;
    QPointer<QWebEnginePage> m_opener;
};

} // namespace

class WebEnginePage final : public QWebEnginePage {
    Q_OBJECT
public:
    // A page warmed ahead of its view gets its owner when a controller takes it over;
    // until then it goes nowhere.
    WebEnginePage(QWebEngineProfile* profile, WebEngineController* owner, QObject* parent)
        : QWebEnginePage(profile, parent)
        , m_owner(owner) {
        // New windows (target "_blank", window.open) get the same decision as a link:
        // allowed pages open in this view, the rest were handed out by the policy. A blank
        // window waits for its first address, so it never replaces the application.
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            if (!m_owner)
                return;
            const QUrl url = request.requestedUrl();
            if (isBlank(url)) {
                request.openIn(new PendingWindowPage(this->profile(), m_owner, this));
                return;
            }
            if (m_owner->decide(url) == NavigationDecision::Navigate)
                QTimer::singleShot(0, this, [this, url] { load(url); }); // not from inside the window request
        });
    }

    void setOwner(WebEngineController* owner) { m_owner = owner; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // Frames inside a page load as the page asks; only the page itself is policed.
        return !isMainFrame || (m_owner && m_owner->decide(url) == NavigationDecision::Navigate);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    QPointer<WebEngineController> m_owner;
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
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    view->onZoomWheel = [this](int steps) {
        Q_EMIT zoomWheel(steps);
    };
    // The page reads nothing from the clipboard and asks for nothing on its own.
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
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
    connect(m_page, &QWebEnginePage::printRequested, this, &WebEngineController::printPage);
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
    QWebEngineScript script;
    script.setName(channelScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(channelScript(m_messageHandlers.keys()));
    scripts.insert(script);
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
        co_await qCoro(outcome.get(), &ScriptOutcome::finished);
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
        co_await qCoro(outcome.get(), &ScriptOutcome::finished);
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
    dialog->open();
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

bool WebEngineController::terminateRenderProcess() {
#ifdef Q_OS_UNIX
    // The engine offers no way to end a renderer that stopped answering; it is our child.
    const qint64 pid = m_page->renderProcessPid();
    return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
#else
    return false;
#endif
}

void WebEngineController::presentNotification(QWebEngineProfile* profile,
                                              std::unique_ptr<QWebEngineNotification> notification) {
    const auto& controllers = liveControllers();
    for (auto it = controllers.rbegin(); it != controllers.rend(); ++it) {
        WebEngineController* controller = *it;
        if (!controller || controller->m_profile != profile || !controller->m_notificationHandler)
            continue;
        notification->show();
        controller->m_notificationHandler(
            {notification->origin(), notification->title(), notification->message()});
        return;
    }
}

void WebEngineController::onDownloadRequested(QWebEngineDownloadRequest* request) {
    // The profile is shared: each view takes its own page's downloads. One that is not
    // accepted here is cancelled by the engine.
    if (request->page() != m_page)
        return;
    if (request->isSavePageDownload() || !m_downloadDelegate || !isServiceOrigin(m_page->url())) {
        request->cancel();
        return;
    }
    const QString path = m_downloadDelegate({request->suggestedFileName(), request->url()});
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
