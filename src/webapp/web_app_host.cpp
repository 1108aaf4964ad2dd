/*
 * Runs the web application in a web view and hands the native session to the page. _buildWebView
 * sets the view up once and calls _bootstrapAppLoad, which sets the session cookie and loads the
 * boot page. That page's finish, or the bootFallback timer, runs _injectSessionAndOpenApp, and
 * later service pages get the session script if it has not run and, on an /app URL, mark the
 * application ready. Flags keep these steps from repeating and are reset by sign-out and
 * restartHandOff. After each wait, most steps check through a QPointer that the host still exists,
 * and through shown() that its screen is displayed.
 */
#include "webapp/web_app_host.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "core/startup_trace.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/web_script_channels.h"
#include "platform/ui/webview_controller.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/desktop_chrome_theme.h"
#include "services/desktop_locale_service.h"
#include "services/offline_cache.h"
#include "webapp/desktop_update_bridge.h"
#include "webapp/navigation_policy.h"
#include "webapp/page_scripts.h"
#include "webapp/render_recovery.h"
#include "webapp/web_comforts.h"
#include "webapp/web_profile.h"
#include "webapp/web_session.h"
#include "widgets/varno_theme.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <utility>

// Script texts and URLs are named before each wait: GCC 12 mishandles temporaries
// (conditionals above all) inside a co_await expression.

namespace {

const QColor background = QColor::fromRgba(VarnoTheme::colors::page);
// Matched in _onPageFinished against the finished URL's path alone, so a query string on the boot
// URL still counts as the boot page.
const QString bootPath = QStringLiteral("/api/auth/shell/webview-boot");

} // namespace

WebAppHost::WebAppHost(AuthService& session, std::function<bool()> shown, QObject* parent, Stage stage)
    : QObject(parent)
    , m_session(session)
    , m_shown(std::move(shown))
    , m_stage(stage)
    , m_bootFallback(new QTimer(this)) {
    m_bootFallback->setObjectName(QStringLiteral("bootFallback"));
    m_bootFallback->setSingleShot(true);
    m_bootFallback->setInterval(bootFallbackDelay);
    connect(m_bootFallback, &QTimer::timeout, this, &WebAppHost::_onBootFallback);
}

WebAppHost::~WebAppHost() {
    // A sign-out still finishing keeps the view; it must not go down with the screen.
    if (_controller && _controller.use_count() > 1)
        if (QWidget* view = _controller->widget()) {
            // A use count above one means a copy of the controller is still held, such as the one
            // _handleWebLogout keeps; unparenting the widget stops the parent's destruction from
            // deleting it under that copy.
            view->hide();
            view->setParent(nullptr);
        }
}

QWidget* WebAppHost::viewWidget() const {
    return _controller ? _controller->widget() : nullptr;
}

// The held-back chrome theme is applied at once, even when the kept value is "no theme"; each kept
// signal is queued, and m_untold is emptied so nothing is replayed twice.
void WebAppHost::showIn(QObject* owner, std::function<bool()> ownerShown) {
    setParent(owner);
    m_shown = std::move(ownerShown);
    m_stage = Stage::OnScreen;
    if (m_chromeTheme)
        DesktopChromeTheme::instance().apply(*std::exchange(m_chromeTheme, std::nullopt));
    // On the next turn: the screen is the one shown only once its route change is done.
    for (const auto signal : std::exchange(m_untold, {}))
        QMetaObject::invokeMethod(
            this,
            [this, signal] {
                // Checked at delivery rather than at queueing, because the owner may stop being
                // shown before the queued call runs.
                if (shown())
                    (this->*signal)();
            },
            Qt::QueuedConnection);
}

// On screen the signal goes out at once; backstage it is kept only once, so nativeLoginNeeded
// raised by both _injectSession and _injectSessionAndOpenApp reaches the screen a single time.
void WebAppHost::tell(void (WebAppHost::*signal)()) {
    if (!backstage()) {
        (this->*signal)();
        return;
    }
    if (!m_untold.contains(signal))
        m_untold << signal;
}

// m_chromeTheme nests two optionals so that a kept "no theme" (inner nullopt) differs from nothing
// kept; the last value told while backstage wins.
void WebAppHost::applyChromeTheme(const std::optional<QString>& theme) {
    if (backstage())
        m_chromeTheme = theme;
    else
        DesktopChromeTheme::instance().apply(theme);
}

void WebAppHost::_buildWebView() {
    if (_controller)
        return; // the view is never replaced
    // With a null controller the host stays without a view: controller() and viewWidget() return
    // null, the later steps return early, and a later call tries again.
    _controller = createVarnoWebViewController(WebProfile::current());
    if (!_controller)
        return;
    WebViewController& view = *_controller;
    // The callbacks hold a QPointer rather than this, because the view can outlive the host (see
    // the destructor) and call them afterwards.
    QPointer<WebAppHost> self(this);
    view.setJavaScriptEnabled(true);
    view.setBackgroundColor(background);
    view.channels().addJavaScriptChannel(QString::fromLatin1(shellChannel), [self](const QString& message) {
        if (self)
            self->_onShellMessage(message);
    });
    view.setUserAgent(QString::fromLatin1(webUserAgent));
    view.setNavigationDelegate([self](const QString& url) {
        return decideNavigation(
            url,
            [self] {
                if (self)
                    self->openPath(QStringLiteral("/app"));
            },
            [](const QString& external) { openExternalUrl(external); });
    });
    view.setPageFinishedHandler([self](const QString& url) {
        if (self)
            self->_onPageFinished(url);
    });
    view.setWebResourceErrorHandler([](const QString&) {});
    // Asked through the host: a screen that takes the host over changes what is shown.
    m_update = new DesktopUpdateBridge(
        _controller.get(), [this] { return shown(); }, this);
    m_comforts = new WebComforts(view, WebComforts::defaultDownloadFolder(), this);
    connect(m_comforts, &WebComforts::pageLost, this, &WebAppHost::onPageLost);
    // Started last, after every handler is set, so the boot page's finish reaches _onPageFinished.
    _bootstrapAppLoad();
}

void WebAppHost::onPageLost() {
    // Not ready any more: the home screen's load-failed panel offers the retry.
    _appReady = false;
    m_bootFallback->stop();
    if (shown())
        tell(&WebAppHost::pageLost);
}

void WebAppHost::restartHandOff() {
    // _bootstrapAppLoad returns at once while _bootStarted is set, so the flags are cleared first;
    // _appReady is left as it is, and it is already false after a page loss.
    _sessionInjected = false;
    _bootStarted = false;
    _openAppStarted = false;
    _bootstrapAppLoad();
}

// ---- session hand-off -----------------------------------------------------------------

QCoro::Task<> WebAppHost::_bootstrapAppLoad() {
    if (_bootStarted || !shown() || !_controller)
        co_return;
    QPointer<WebAppHost> self(this);
    std::optional<QString> token;
    try {
        // A failed read lands in the catch, counts as no token and leads to nativeLoginNeeded.
        token = co_await ApiService::getToken();
    } catch (...) {
        logIgnored(lcWeb, "reading the token"); // counts as no token
        token.reset();
    }
    // Checked again after the wait: of two calls that both passed the first check, whichever
    // resumes first sets _bootStarted, so only that run goes on.
    if (!self || !shown() || _bootStarted)
        co_return;
    // A session that is being signed out is handed to no page.
    if (!token || token->isEmpty() || !m_session.user() || m_session.signingOut()) {
        tell(&WebAppHost::nativeLoginNeeded);
        co_return;
    }
    _bootStarted = true;
    // This local copy of the shared pointer keeps the controller alive across the waits below,
    // even if the host is destroyed meanwhile.
    const std::shared_ptr<WebViewController> view = _controller;
    co_await setVarnoSessionCookie(view->cookies(), *token);
    if (!self || !shown())
        co_return;
    try {
        const QUrl boot = Config::serviceUrl(bootPath);
        startuptrace::mark("boot page requested");
        co_await view->loadRequest(boot);
    } catch (...) {
        logIgnored(lcWeb, "loading the boot page"); // the start watchdog shows the panel
        co_return;
    }
    if (!self || !shown())
        co_return;
    // Armed only after the load call returns; if the boot page's finish has already opened the
    // app, _onBootFallback finds _openAppStarted or _appReady set and does nothing.
    m_bootFallback->start();
    _enforceAccessAndTheme();
}

void WebAppHost::_onBootFallback() {
    if (!shown() || _openAppStarted || _appReady)
        return;
    // The scripts check the document they land in: outside the boot page they do nothing
    // and the boot page's own finish (or the start watchdog) takes over.
    _injectSessionAndOpenApp();
}

QCoro::Task<> WebAppHost::_injectSessionAndOpenApp() {
    if (_openAppStarted || !shown())
        co_return;
    // Set before the first wait, so that when the boot page's finish and the fallback race, only
    // one run starts; it is cleared at the end when the app was not opened, so a later trigger can
    // retry.
    _openAppStarted = true;
    QPointer<WebAppHost> self(this);
    bool opened = false;
    try {
        // Read before _injectSession, which clears the pending onboarding on success; read
        // afterwards it would be false, and a first run would go to /app instead of
        // /app/onboarding.
        const bool onboarding = m_session.pendingFirstRunOnboarding();
        const bool injected = co_await _injectSession();
        if (!self || !shown() || !injected)
            throw VarnoError(VarnoError::Kind::Script, "the session script did not run in a service page");
        const std::optional<QString> token = co_await ApiService::getToken();
        if (!self || !shown())
            co_return;
        if (!token || token->isEmpty()) {
            tell(&WebAppHost::nativeLoginNeeded);
            co_return;
        }
        if (!_controller)
            throw VarnoError(VarnoError::Kind::Script, "no web view");
        const QUrl destination =
            Config::serviceUrl(onboarding ? QStringLiteral("/app/onboarding") : QStringLiteral("/app"));
        const QString script = pagescripts::openAppJs(*token, destination.toString());
        const QVariant ran = co_await _controller->runJavaScriptReturningResult(script);
        // The app counts as opened only when the script's result converts to true.
        opened = ran.toBool();
    } catch (...) {
        logIgnored(lcWeb, "opening the application");
    }
    if (self && !opened)
        self->_openAppStarted = false; // the boot page's finish may try again
}

QCoro::Task<bool> WebAppHost::_injectSession() {
    QPointer<WebAppHost> self(this);
    const std::optional<QString> token = co_await ApiService::getToken();
    if (!self || !shown())
        co_return false;
    if (!token || token->isEmpty() || !m_session.user()) {
        tell(&WebAppHost::nativeLoginNeeded);
        co_return false;
    }
    // No session goes into a page outside the service's origin; this case returns false without
    // telling the screen anything.
    if (!_controller || !isVarnoOriginUrl(_controller->currentUrl()))
        co_return false;
    QStringList extra;
    if (m_session.pendingFirstRunOnboarding())
        extra << QStringLiteral("sessionStorage.setItem('qv_fresh_signup', '1');");
    extra << DesktopLocaleService::webInjectionJs();
    const QString extraLines = extra.join(QLatin1Char('\n'));
    const QString script = co_await _sessionInjectionJs(extraLines, *token, *m_session.user());
    if (!self || !shown() || !_controller)
        co_return false;
    const QVariant ran = co_await _controller->runJavaScriptReturningResult(script);
    if (!self || !shown() || !ran.toBool())
        co_return false;
    // Only a script that reports true marks the session as injected and clears the pending
    // onboarding, so a failed run leaves both for the next page.
    _sessionInjected = true;
    m_session.clearPendingFirstRunOnboarding();
    co_return true;
}

// The parameters are taken by value so that the coroutine frame keeps them across its wait; the
// cookie is refreshed with this token before the session map is built with the current time.
QCoro::Task<QString> WebAppHost::_sessionInjectionJs(QString extraLines, QString token, Json user) {
    if (const std::shared_ptr<WebViewController> view = _controller)
        co_await setVarnoSessionCookie(view->cookies(), token);
    co_return pagescripts::sessionInjectionJs(pagescripts::sessionMap(user, token, Clock::now()), extraLines);
}

QCoro::Task<> WebAppHost::_enforceAccessAndTheme() {
    QPointer<WebAppHost> self(this);
    try {
        const std::optional<Json> access = co_await ApiService::checkAccess();
        if (!self || !shown())
            co_return;
        // Only an explicit false clears the offline cache: a missing key, a non-boolean value such
        // as a string, a non-object answer or a failed check leaves it alone.
        if (access && access->is_object()) {
            const auto it = access->find("hasAccess");
            if (it != access->end() && it->is_boolean() && !it->get<bool>())
                co_await OfflineCache::clearAll();
        }
    } catch (...) {
        logIgnored(lcWeb, "the access check");
    }
    if (!self || !shown())
        co_return;
    try {
        const std::optional<QString> theme = co_await ApiService::fetchUserTheme();
        if (!self || !shown())
            co_return;
        applyChromeTheme(theme);
    } catch (...) {
        logIgnored(lcWeb, "reading the theme");
    }
}

QCoro::Task<> WebAppHost::_onPageFinished(QString url) {
    if (!shown() || !_controller || !isVarnoOriginUrl(url))
        co_return;
    QPointer<WebAppHost> self(this);
    if (QUrl(url).path() == bootPath) {
        co_await _injectSessionAndOpenApp();
        co_return;
    }
    try {
        const QString markers = pagescripts::shellMarkersJs();
        co_await _controller->runJavaScript(markers);
        if (!self || !shown())
            co_return;
        if (!_sessionInjected)
            co_await _injectSession();
    } catch (...) {
        logIgnored(lcWeb, "the page's first scripts"); // the rest of this page's steps are skipped
        co_return;
    }
    // This is a substring test, so any service URL containing /app, such as /app/onboarding,
    // counts as an application page.
    if (self && shown() && url.contains(QStringLiteral("/app"))) {
        _appReady = true;
        startuptrace::mark("application page ready");
        // Watching starts only once the application is ready; a crash before that still reaches
        // pageLost through renderProcessGone.
        if (m_comforts)
            m_comforts->recovery().watch(true);
        Q_EMIT ready();
        _applyFixes();
    }
}

// ---- page scripts and sign-out --------------------------------------------------------

QCoro::Task<> WebAppHost::_applyFixes() {
    if (!shown())
        co_return;
    QPointer<WebAppHost> self(this);
    std::optional<QString> theme;
    try {
        // A timeout or a failure leaves theme empty, and the fix-up script is still built and run
        // without a theme.
        theme = co_await async::withTimeout(ApiService::fetchUserTheme(), themeTimeout);
    } catch (...) {
        logIgnored(lcWeb, "reading the theme for the page");
        theme.reset();
    }
    if (!self || !shown() || !_controller)
        co_return;
    try {
        const QString script = pagescripts::fixupJs(theme);
        co_await _controller->runJavaScript(script);
    } catch (...) {
        logIgnored(lcWeb, "the page fix-up");
        co_return;
    }
    if (!self || !shown())
        co_return;
    applyChromeTheme(theme);
    if (m_update)
        m_update->_syncDesktopUpdateToWeb();
}

void WebAppHost::_onShellMessage(const QString& message) {
    // Only "logout" and "desktop-update" are handled here; "desktop-update" with no update bridge
    // falls through to the shellMessage signal like any other message.
    if (message == QStringLiteral("logout"))
        _handleWebLogout();
    else if (message == QStringLiteral("desktop-update") && m_update)
        m_update->_runDesktopUpdate();
    else
        Q_EMIT shellMessage(message);
}

QCoro::Task<> WebAppHost::_handleWebLogout() {
    if (!shown())
        co_return;
    QPointer<WebAppHost> self(this);
    // The view is kept until the wipe is done, even when the screen goes meanwhile: the
    // old session must not survive in the web profile.
    std::shared_ptr<WebViewController> view = _controller;
    m_signingOut = true;
    // Failures of the service sign-out and of the cache wipe are logged and skipped, so the local
    // wipe continues.
    co_await ignoreFailure(m_session.logout(), lcWeb, "signing out at the service");
    co_await ignoreFailure(OfflineCache::clearAll(), lcWeb, "emptying the cache");
    // A view built while the sign-out waited (a restore answered meanwhile) is wiped too.
    if (!view && self)
        view = _controller;
    if (view) {
        const QString clearStorage = pagescripts::clearStorageJs();
        co_await ignoreFailure(view->runJavaScript(clearStorage), lcWeb, "clearing the page's storage");
    }
    WebCookies* const cookies = view ? &view->cookies() : nullptr;
    co_await clearVarnoWebViewSession(cookies);
    // A host destroyed during the wipe stops here: the wipe has been done, but no flags are reset
    // and nothing is told.
    if (!self)
        co_return;
    m_signingOut = false;
    _sessionInjected = false;
    _bootStarted = false;
    _openAppStarted = false;
    _appReady = false;
    // The heartbeat stops, so the signed-out page is not watched until the application is ready
    // again.
    if (m_comforts)
        m_comforts->recovery().watch(false);
    if (shown())
        tell(&WebAppHost::signedOut);
}

QCoro::Task<> WebAppHost::_openWebSettings(QString page) {
    const QString cleaned = pagescripts::cleanPageName(page);
    if (!_controller)
        co_return;
    const QString script = pagescripts::settingsJs(cleaned.isEmpty() ? QStringLiteral("general") : cleaned);
    co_await ignoreFailure(_controller->runJavaScript(script), lcWeb, "opening the settings page");
}

QCoro::Task<> WebAppHost::_triggerWebResync() {
    if (!_appReady || !shown())
        co_return;
    const QDateTime now = Clock::now();
    // At most one resync per interval: with the last at 0 s, a call at 45 s is skipped and one at
    // 60 s runs, because 60 is not below 60.
    if (_lastResyncAt && _lastResyncAt->secsTo(now) < minimumResyncInterval.count())
        co_return;
    _lastResyncAt = now;
    if (!_controller)
        co_return;
    const QString script = pagescripts::resyncJs();
    co_await ignoreFailure(_controller->runJavaScript(script), lcWeb, "the page resync");
}

QCoro::Task<> WebAppHost::reload() {
    if (_controller)
        co_await ignoreFailure(_controller->reload(), lcWeb, "reloading the page");
}

QCoro::Task<> WebAppHost::reloadIfReady() {
    if (_appReady)
        co_await reload();
}

QCoro::Task<> WebAppHost::openPath(QString path) {
    if (!_controller)
        co_return;
    const QUrl target = Config::serviceUrl(path);
    co_await ignoreFailure(_controller->loadRequest(target), lcWeb, "loading an application page");
}
