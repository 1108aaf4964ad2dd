/*
 * Runs the login screen's browser sign-in, one attempt at a time. A start shows the wait panel,
 * starts the poll timer, opens a loopback listener, builds the start address with its port and
 * opens the browser. A code from the listener or from a varno link goes through
 * _completeFromShellCode, which checks the BrowserSignInAttempt state, exchanges the code and
 * hands a good answer to _completeOAuthLogin. Every start, cancel and expiry bumps m_attempt, so
 * an await that resumes for an older attempt drops its work. Coroutines hold a QPointer to learn
 * whether the flow was destroyed while they waited.
 */
#include "screens/browser_sign_in_flow.h"

#include "core/config.h"
#include "core/logging.h"
#include "i18n/interface_texts.h"
#include "screens/browser_wait_panel.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/browser_sign_in_attempt.h"
#include "services/desktop_browser_launcher.h"
#include "services/desktop_deep_link.h"
#include "services/desktop_oauth_loopback.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>

namespace {

// The text form of a value of the exchange's answer; none when absent or null.
std::optional<QString> textOf(const Json& result, const char* key) {
    // A string comes back as it is; any other non-null value comes back as its JSON text, so an
    // error of 42 reads "42".
    const auto it = result.find(key);
    if (it == result.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return fromStd(it->get<std::string>());
    return fromStd(it->dump());
}

bool present(const Json& result, const char* key) {
    const auto it = result.find(key);
    return it != result.end() && !it->is_null();
}

} // namespace

BrowserSignInFlow::BrowserSignInFlow(Screen screen, QWidget* panelParent)
    : QObject(panelParent)
    , m_screen(std::move(screen))
    , m_panel(new BrowserWaitPanel(panelParent))
    , _deepLinkPollTimer(new QTimer(this)) {
    _deepLinkPollTimer->setObjectName(QStringLiteral("deepLinkPollTimer"));
    _deepLinkPollTimer->setInterval(pollInterval);
    // The timer runs only while a sign-in waits: _startDesktopBrowserOAuth starts it, and cancel,
    // expiry, success and destruction stop it.
    connect(_deepLinkPollTimer, &QTimer::timeout, this, [] { DesktopDeepLink::poll(); });

    m_panel->hide();
    connect(m_panel, &BrowserWaitPanel::reopenClicked, this, [this] { _reopenDesktopBrowserOAuth(); });
    connect(m_panel, &BrowserWaitPanel::copyClicked, this, &BrowserSignInFlow::_copyStartUrl);
    connect(m_panel, &BrowserWaitPanel::cancelClicked, this, &BrowserSignInFlow::_cancelDesktopBrowserOAuth);
    // _awaitingBrowser is still false here, so this only sets the panel's texts and keeps it
    // hidden.
    update();

    // The screen is the current route only once the route change has finished; a link
    // handled before would find it not shown.
    QMetaObject::invokeMethod(this, &BrowserSignInFlow::_start, Qt::QueuedConnection);
}

BrowserSignInFlow::~BrowserSignInFlow() {
    // An attempt lives no longer than the screen that started it.
    BrowserSignInAttempt::end(m_signInAttempt);
    _deepLinkPollTimer->stop();
    DesktopOAuthLoopback::stop();
    DesktopDeepLink::clearOnLink(this);
}

void BrowserSignInFlow::_start() {
    // This runs one event-loop turn after construction; a screen that was replaced in the meantime
    // never registers for links.
    if (!shown())
        return;
    DesktopDeepLink::setOnLink(this, [this](const QUrl& uri) { _onDesktopDeepLink(uri); });
    // A sign-in link parked before the screen existed is handled now.
    DesktopDeepLink::poll();
}

void BrowserSignInFlow::update() {
    if (m_panel) {
        // Without a language function the texts are English.
        m_panel->setTexts(m_screen.language ? m_screen.language() : QStringLiteral("en"), m_copied,
                          m_expired);
        m_panel->setVisible(_awaitingBrowser);
        // Raised above its siblings so it covers the login screen for as long as the wait lasts.
        if (_awaitingBrowser)
            m_panel->raise();
    }
    Q_EMIT changed();
}

void BrowserSignInFlow::closePanel() {
    _awaitingBrowser = false;
    // The screen is drawn again before the panel goes: the keyboard moves from the panel
    // straight to the button, not first to whatever follows the panel.
    Q_EMIT changed();
    QWidget* button = m_screen.providerButton ? m_screen.providerButton(_pendingProvider) : nullptr;
    if (button && button->isVisible())
        button->setFocus(Qt::OtherFocusReason);
    update();
}

void BrowserSignInFlow::setError(std::optional<QString> message) {
    if (m_screen.setError)
        m_screen.setError(std::move(message));
}

QCoro::Task<> BrowserSignInFlow::_loginWithGoogle() {
    return _loginWith(QStringLiteral("google"), googleError);
}

QCoro::Task<> BrowserSignInFlow::_loginWithMicrosoft() {
    return _loginWith(QStringLiteral("microsoft"), microsoftError);
}

QCoro::Task<> BrowserSignInFlow::_loginWith(QString provider, const char* failure) {
    QPointer<BrowserSignInFlow> self(this);
    // Any provider other than "google" uses the Microsoft loading flag.
    const bool google = provider == QStringLiteral("google");
    (google ? _googleLoading : _microsoftLoading) = true;
    setError(std::nullopt);
    update();
    try {
        co_await _startDesktopBrowserOAuth(provider);
    } catch (...) {
        // A failure is shown only while the flow exists and its screen is current. On success, the
        // flags are cleared inside _startDesktopBrowserOAuth instead.
        if (self && shown()) {
            setError(QString::fromUtf8(failure));
            (google ? _googleLoading : _microsoftLoading) = false;
            update();
        }
    }
}

QUrl BrowserSignInFlow::_startUrlFor(const QString& provider, std::optional<quint16> port) {
    // For "google" with port 50123, the path /api/auth/google gets the query
    // dest=shell&loopback=50123; without a port, only dest=shell.
    QUrl url = Config::serviceUrl(QStringLiteral("/api/auth/") + provider);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("dest"), QStringLiteral("shell"));
    if (port)
        query.addQueryItem(QStringLiteral("loopback"), QString::number(*port));
    url.setQuery(query);
    return url;
}

QCoro::Task<> BrowserSignInFlow::_startDesktopBrowserOAuth(QString provider) {
    if (!shown())
        co_return;
    QPointer<BrowserSignInFlow> self(this);
    // The number is taken before the first await. Later checks compare it with m_attempt to learn
    // whether a cancel or a newer start came in between.
    const quint64 attempt = ++m_attempt;
    // Kept so the destructor ends this flow's own attempt.
    m_signInAttempt = BrowserSignInAttempt::begin();
    _pendingProvider = provider;
    _awaitingBrowser = true;
    // Once the panel is up, the button spinners give way to it.
    _googleLoading = false;
    _microsoftLoading = false;
    m_copied = false;
    m_expired = false;
    setError(std::nullopt);
    update();

    _deepLinkPollTimer->start();
    // The callback captures a QPointer, not this, because the listener may deliver a code after
    // the flow is gone.
    DesktopOAuthLoopback::setOnCode([self](QString code) {
        if (self)
            self->_completeFromShellCode(code);
    });

    const std::optional<quint16> port = co_await DesktopOAuthLoopback::start();
    if (!self) {
        // Gone while the listener opened: nobody would close it.
        DesktopOAuthLoopback::stop();
        co_return;
    }
    if (!current(attempt)) {
        // Cancelled while the listener opened; a newer attempt replaces the listener itself.
        if (!_awaitingBrowser)
            DesktopOAuthLoopback::stop();
        co_return;
    }
    if (!shown())
        co_return;
    m_startUrl = _startUrlFor(provider, port);
    // Given to the launcher so it can ask whether the attempt still matters; it reaches the flow
    // only through the QPointer.
    std::function<bool()> stillWanted = [self, attempt] { return self && self->shown() && self->current(attempt); };
    auto opening = DesktopBrowserLauncher::openAuthUrl(m_startUrl, std::move(stillWanted));
    const bool opened = co_await std::move(opening);
    // An open failure is reported only for the attempt that is still current. The panel stays up,
    // so the user can copy the address or reopen.
    if (!opened && self && shown() && current(attempt))
        setError(InterfaceTexts::t(m_screen.language(), QStringLiteral("browser_oauth_open_fail")));
}

QCoro::Task<> BrowserSignInFlow::_reopenDesktopBrowserOAuth() {
    // A reopen is a whole new attempt with the last provider: a new attempt number, listener and
    // address.
    co_await _startDesktopBrowserOAuth(_pendingProvider);
}

void BrowserSignInFlow::_cancelDesktopBrowserOAuth() {
    // The bump makes any start still awaiting the listener or the browser see itself as stale.
    ++m_attempt;
    BrowserSignInAttempt::end();
    _deepLinkPollTimer->stop();
    DesktopOAuthLoopback::stop();
    m_expired = false;
    closePanel();
}

void BrowserSignInFlow::showExpired() {
    ++m_attempt;
    BrowserSignInAttempt::end();
    _deepLinkPollTimer->stop();
    DesktopOAuthLoopback::stop();
    setError(std::nullopt);
    // Unlike a cancel, the panel stays up with the expired text, and the keyboard goes to its
    // reopen button.
    _awaitingBrowser = true;
    m_expired = true;
    update();
    if (m_panel)
        m_panel->offerReopen();
}

void BrowserSignInFlow::_copyStartUrl() {
    // Nothing is copied while no sign-in waits, after expiry, or before the address exists, while
    // the listener is still opening.
    if (!_awaitingBrowser || m_expired || m_startUrl.isEmpty())
        return;
    // The address carries no secret: the code comes only after the provider's consent.
    QGuiApplication::clipboard()->setText(m_startUrl.toString(QUrl::FullyEncoded));
    m_copied = true;
    update();
}

void BrowserSignInFlow::_onDesktopDeepLink(const QUrl& uri) {
    if (uri.host().toLower() != QStringLiteral("oauth"))
        return;
    const QString code = QUrlQuery(uri).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (!code.isEmpty())
        _completeFromShellCode(code);
}

QCoro::Task<> BrowserSignInFlow::_completeFromShellCode(QString code) {
    // The same code may come by both paths; the second finds the first still running.
    if (!shown() || m_screen.loading())
        co_return;
    switch (BrowserSignInAttempt::state()) {
    case BrowserSignInAttempt::State::Live:
        break;
    case BrowserSignInAttempt::State::Expired:
        // The user finished in the browser, too late: said, not dropped in silence.
        qCInfo(lcAuth) << "browser sign-in code ignored: the sign-in took too long";
        showExpired();
        co_return;
    case BrowserSignInAttempt::State::None:
        qCInfo(lcAuth) << "browser sign-in code ignored: no sign-in was started here";
        co_return;
    }
    QPointer<BrowserSignInFlow> self(this);
    // Loading is set before the exchange, so a second copy of the code that arrives during it is
    // refused by the check above.
    m_screen.setLoading(true);
    try {
        const Json result = co_await ApiService::exchangeShellOAuthCode(code);
        if (!self || !shown())
            co_return;
        const auto status = result.find("statusCode");
        // Success needs statusCode to be the integer 200, plus a token and a user that are present
        // and not null. A 200 answer with a null token still takes the error branch.
        const bool ok = status != result.end() && status->is_number_integer() && status->get<int>() == 200;
        if (ok && present(result, "token") && present(result, "user")) {
            _deepLinkPollTimer->stop();
            // The listener is awaited closed before the panel goes. That wait can outlive the flow
            // or its screen, so both are checked again.
            co_await DesktopOAuthLoopback::stop();
            if (!self || !shown())
                co_return;
            closePanel();
            co_await _completeOAuthLogin(result);
        } else {
            // The server's own error text is shown when there is one; otherwise the
            // session-not-found message.
            setError(textOf(result, "error").value_or(QString::fromUtf8(sessionNotFound)));
            closePanel();
        }
    } catch (...) {
        if (self && shown()) {
            setError(QString::fromUtf8(sessionNotFound));
            closePanel();
        }
    }
    // Loading is cleared only while the flow exists and its screen is still the current route.
    if (self && shown())
        m_screen.setLoading(false);
}

QCoro::Task<> BrowserSignInFlow::_completeOAuthLogin(Json result) {
    // _oauthCompleting is reset only on failure, so a completion that succeeded also refuses every
    // later code for this flow.
    if (_oauthCompleting)
        co_return;
    const QString token = textOf(result, "token").value_or(QString());
    if (token.isEmpty()) {
        setError(QString::fromUtf8(sessionInvalid));
        co_return;
    }
    QPointer<BrowserSignInFlow> self(this);
    _oauthCompleting = true;
    std::optional<Json> user;
    // A user that is not a JSON object is passed on as none rather than refused.
    if (const auto it = result.find("user"); it != result.end() && it->is_object())
        user = *it;
    const auto isNew = result.find("is_new_account");
    // Only a real boolean true counts; a string "true" gives false.
    const bool isNewAccount = isNew != result.end() && isNew->is_boolean() && isNew->get<bool>();
    bool applied = false;
    try {
        applied = co_await m_screen.session->applyOAuthSession(user, token, isNewAccount);
    } catch (...) {
        // A failed apply must not leave every later code refused.
        if (self)
            _oauthCompleting = false;
        throw;
    }
    if (!self || !shown())
        co_return;
    if (applied) {
        BrowserSignInAttempt::end();
        m_screen.signedIn();
        co_return;
    }
    _oauthCompleting = false;
    setError(QString::fromUtf8(sessionInvalid));
}
