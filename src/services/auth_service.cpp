#include "services/auth_service.h"

#include "core/async.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "core/startup_trace.h"
#include "platform/connectivity_monitor.h"
#include "platform/credential_store.h"
#include "platform/platform.h"
#include "services/api_service.h"
#include "services/browser_sign_in_attempt.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

const QString lastEmailKey = QStringLiteral("last_email");
const QString connectionError = QStringLiteral("Connection error. Check your internet.");

// The status of a status map; a body that replaced it with something else is no status.
int statusOf(const Json& map) {
    const auto it = map.find("statusCode");
    return it != map.end() && it->is_number_integer() ? it->get<int>() : -1;
}

// The service's "error" text, `fallback` when absent; another type is malformed.
QString errorText(const Json& map, const QString& fallback) {
    const auto it = map.find("error");
    if (it == map.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw VarnoError(VarnoError::Kind::Format, "\"error\" is not text");
    return fromStd(it->get<std::string>());
}

// The answer's "user" when it is an object, none when absent; another type is malformed.
std::optional<Json> userOf(const Json& map) {
    const auto it = map.find("user");
    if (it == map.end() || it->is_null())
        return std::nullopt;
    if (!it->is_object())
        throw VarnoError(VarnoError::Kind::Format, "\"user\" is not an object");
    return *it;
}

QString textEntry(const std::optional<Json>& user, const char* key) {
    if (!user || !user->is_object())
        return {};
    const auto it = user->find(key);
    return it != user->end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}
} // namespace

AuthService::AuthService(QObject* parent)
    : QObject(parent)
    , m_retryTimer(new QTimer(this)) {
    m_retryTimer->setObjectName(QStringLiteral("restoreRetry"));
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, [this] { retryRestore(); });
}

QString AuthService::email() const {
    return textEntry(m_user, "email");
}

QString AuthService::username() const {
    return textEntry(m_user, "username");
}

void AuthService::takeProfile(const Json& profile) {
    const auto user = profile.find("user");
    if (user != profile.end() && !user->is_null() && !user->is_object())
        throw VarnoError(VarnoError::Kind::Format, "profile \"user\" is not an object");
    m_user = user != profile.end() && user->is_object() ? std::optional<Json>(*user) : std::nullopt;
    for (const char* key : {"subscription", "credits"}) {
        const auto it = profile.find(key);
        if (it != profile.end() && !it->is_null() && !it->is_object())
            throw VarnoError(VarnoError::Kind::Format,
                             std::string("profile \"") + key + "\" is not an object");
    }
}

struct AuthService::EarlyRestore {
    async::detail::Completion ended;
    bool done = false;
    std::exception_ptr failure;
};

void AuthService::beginRestore() {
    if (m_earlyRestore)
        return;
    m_earlyRestore = std::make_shared<EarlyRestore>();
    [](QPointer<AuthService> self, std::shared_ptr<EarlyRestore> early) -> QCoro::Task<> {
        try {
            if (self)
                co_await self->restore();
        } catch (...) {
            early->failure = std::current_exception();
        }
        early->done = true;
        Q_EMIT early->ended.finished();
    }(this, m_earlyRestore);
}

QCoro::Task<> AuthService::init() {
    if (std::shared_ptr<EarlyRestore> early = std::exchange(m_earlyRestore, nullptr)) {
        if (!early->done)
            co_await async::afterSignal(&early->ended, &async::detail::Completion::finished);
        if (early->failure)
            std::rethrow_exception(early->failure);
        co_return;
    }
    co_await restore();
}

QCoro::Task<> AuthService::restore() {
    QPointer<AuthService> self(this);
    const quint64 session = m_session;
    notify();
    leavePendingRestore();
    // A sign-out that has begun is not undone by a restore running beside it.
    std::optional<QString> token;
    if (!signingOut())
        token = co_await ApiService::getToken();
    if (!self)
        co_return;
    if (token && !signedOutSince(session)) {
        auto fetching = fetchRestoreProfile(token); // named: GCC 12 and temporaries in co_await
        const ProfileAnswer answer = co_await std::move(fetching);
        if (!self)
            co_return;
        if (signedOutSince(session)) {
            notify();
            co_return;
        }
        switch (answer.outcome) {
        case ProfileOutcome::Profile:
            takeProfile(answer.profile);
            becomeSignedIn();
            break;
        case ProfileOutcome::Rejected:
            co_await ApiService::clearToken();
            break;
        case ProfileOutcome::Unavailable: {
            // Only the service can end a session: without it the token stays and the user
            // works from the offline copy until the profile comes.
            std::optional<QString> email;
            try {
                email = co_await Platform::credentialStore().read(lastEmailKey);
            } catch (...) {
                logIgnored(lcAuth, "reading the last e-mail"); // the card names no one
            }
            if (!self)
                co_return;
            if (signedOutSince(session))
                break;
            m_savedEmail = email.value_or(QString());
            enterPendingRestore();
            break;
        }
        }
    }
    notify();
}

QCoro::Task<AuthService::ProfileAnswer> AuthService::fetchRestoreProfile(std::optional<QString> token) {
    try {
        Headers headers;
        if (token)
            headers = ApiService::_authHeadersWith(token);
        else
            headers = co_await ApiService::_authHeaders();
        const QUrl url = Config::serviceUrl(QStringLiteral("/api/user/profile"));
        startuptrace::mark("profile requested");
        const HttpResponse response = co_await ApiService::_request("GET", url, std::move(headers),
                                                                    std::nullopt, ApiService::profileTimeout);
        if (response.status == 401 || response.status == 403)
            co_return ProfileAnswer{ProfileOutcome::Rejected, Json()};
        // Anything but a profile object (a 5xx, a portal's page) says nothing about the token.
        if (response.status == 200)
            if (auto profile = http::jsonObject(response))
                co_return ProfileAnswer{ProfileOutcome::Profile, std::move(*profile)};
    } catch (const std::exception& e) {
        qCDebug(lcAuth) << "profile request failed:" << e.what();
    }
    co_return ProfileAnswer{ProfileOutcome::Unavailable, Json()};
}

void AuthService::enterPendingRestore() {
    m_restorePending = true;
    m_retryDelay = firstRetryDelay;
    if (ConnectivityMonitor* monitor = Platform::instance().connectivity)
        m_connectivity =
            connect(monitor, &ConnectivityMonitor::changed, this, &AuthService::onConnectivityChanged);
    scheduleRetry();
}

void AuthService::becomeSignedIn() {
    m_isAuthenticated = true;
    leavePendingRestore();
    BrowserSignInAttempt::end();
}

void AuthService::leavePendingRestore() {
    ++m_pendingRestores;
    m_restorePending = false;
    m_savedEmail.clear();
    m_retryTimer->stop();
    disconnect(m_connectivity);
}

void AuthService::scheduleRetry() {
    m_retryTimer->start(m_retryDelay);
    m_retryDelay = std::min<std::chrono::milliseconds>(m_retryDelay * 2, maxRetryDelay);
}

void AuthService::onConnectivityChanged(const QStringList& kinds) {
    if (!m_restorePending || kinds.contains(QStringLiteral("none")))
        return;
    // A connection that just came back: the service gets the short delays again.
    m_retryDelay = firstRetryDelay;
    retryRestore();
}

QCoro::Task<> AuthService::retryRestore() {
    // A retry asked for while one is on its way is that one's: its answer schedules the next.
    if (!m_restorePending || m_retrying || signingOut())
        co_return;
    QPointer<AuthService> self(this);
    const quint64 session = m_session;
    const quint64 pending = m_pendingRestores;
    m_retrying = true;
    m_retryTimer->stop();
    const ProfileAnswer answer = co_await fetchRestoreProfile();
    if (!self)
        co_return;
    m_retrying = false;
    // Signed out, signed in some other way or restored afresh meanwhile: this answer is
    // about a session that is no longer the one waiting. A restore now pending in its
    // place gets its own retry, whose timer may have fired while this one was out.
    if (signedOutSince(session) || pending != m_pendingRestores || !m_restorePending) {
        if (m_restorePending && !signingOut() && !m_retryTimer->isActive())
            scheduleRetry();
        co_return;
    }
    if (answer.outcome == ProfileOutcome::Unavailable) {
        scheduleRetry();
        co_return;
    }
    leavePendingRestore();
    if (answer.outcome == ProfileOutcome::Profile) {
        try {
            takeProfile(answer.profile);
            becomeSignedIn();
        } catch (const std::exception& e) {
            // As at start: a malformed profile ends the restore and the token stays.
            qCDebug(lcAuth) << "restored profile is malformed:" << e.what();
            m_user.reset();
        }
    } else {
        try {
            co_await ApiService::clearToken();
        } catch (...) {
            logIgnored(lcAuth, "deleting the rejected token");
        }
        if (!self)
            co_return;
    }
    notify();
    if (m_isAuthenticated)
        Q_EMIT restored();
    else
        Q_EMIT restoreEnded();
}

void AuthService::clearPendingFirstRunOnboarding() {
    if (!m_pendingFirstRunOnboarding)
        return;
    m_pendingFirstRunOnboarding = false;
    notify();
}

Json AuthService::loginResult() const {
    Json result = Json::object();
    result["success"] = m_isAuthenticated;
    result["error"] = m_error ? Json(toStd(*m_error)) : Json(nullptr);
    return result;
}

QCoro::Task<Json> AuthService::login(QString email, QString password, std::optional<QString> totpCode) {
    m_error.reset();
    notify();
    try {
        const Json map = co_await ApiService::login(email, password, totpCode);
        const int status = statusOf(map);
        const auto require2FA = map.find("require2FA");
        if (status == 200 && require2FA != map.end() && require2FA->is_boolean() && require2FA->get<bool>()) {
            notify();
            co_return Json{{"require2FA", true}};
        }
        if (status == 200) {
            const auto token = co_await ApiService::getToken();
            if (!token || token->isEmpty()) {
                m_error = QStringLiteral("Session could not be saved. Sign in again.");
                m_isAuthenticated = false;
                m_user.reset();
            } else {
                m_user = userOf(map);
                becomeSignedIn();
                const quint64 session = m_session;
                // A token kept in memory goes with this run, and so does everything else.
                if (!ApiService::tokenKeptInMemory())
                    co_await Platform::credentialStore().write(lastEmailKey, email);
                co_await refreshProfile();
                if (!m_pendingFirstRunOnboarding && session == m_session) {
                    const bool due = co_await ApiService::userNeedsOnboarding();
                    if (due && session == m_session)
                        m_pendingFirstRunOnboarding = true;
                }
            }
        } else {
            m_error = errorText(map, QStringLiteral("Login failed"));
        }
    } catch (const std::exception& e) {
        qCDebug(lcAuth) << "sign-in failed:" << e.what();
        m_error = connectionError;
    }
    notify();
    co_return loginResult();
}

QCoro::Task<Json> AuthService::registerAccount(QString email, QString username, QString password) {
    m_error.reset();
    notify();
    try {
        const Json map = co_await ApiService::registerAccount(email, username, password);
        const int status = statusOf(map);
        if (status != 200 && status != 201) {
            m_error = errorText(map, QStringLiteral("Registration failed"));
            notify();
            co_return Json{{"success", false}, {"error", toStd(*m_error)}};
        }
        // A new account always opens on the onboarding.
        m_pendingFirstRunOnboarding = true;
        const auto token = co_await ApiService::getToken();
        const auto user = map.find("user");
        if (token && !token->isEmpty() && user != map.end() && user->is_object()) {
            m_user = *user;
            becomeSignedIn();
            notify();
            refreshInBackground();
            co_return Json{{"success", true}};
        }
    } catch (const std::exception& e) {
        qCDebug(lcAuth) << "sign-up failed:" << e.what();
        m_error = connectionError;
        notify();
        co_return Json{{"success", false}, {"error", toStd(*m_error)}};
    }
    // The answer gave no usable session: sign in with the new account's credentials.
    co_return co_await login(std::move(email), std::move(password));
}

QCoro::Task<bool> AuthService::applyOAuthSession(std::optional<Json> user, QString token, bool isNewAccount) {
    // A code exchanged while a sign-out runs signs nobody in.
    if (token.isEmpty() || signingOut())
        co_return false;
    QPointer<AuthService> self(this);
    const quint64 session = m_session;
    co_await ApiService::setToken(token);
    if (!self)
        co_return false;
    if (signedOutSince(session)) {
        co_await forgetToken(token);
        co_return false;
    }
    const bool hasId = user && user->is_object() && user->contains("id") && !(*user)["id"].is_null();
    if (!hasId) {
        co_await init();
        if (!self)
            co_return false;
        co_return m_isAuthenticated;
    }
    m_user = std::move(user);
    becomeSignedIn();
    if (isNewAccount)
        m_pendingFirstRunOnboarding = true;
    notify();
    _hydrateAfterOAuth();
    co_return true;
}

QCoro::Task<> AuthService::_hydrateAfterOAuth() {
    QPointer<AuthService> self(this);
    const quint64 session = m_session;
    try {
        co_await refreshProfile();
    } catch (const std::exception& e) {
        qCDebug(lcAuth) << "profile refresh after browser sign-in failed:" << e.what();
    }
    if (!self || session != m_session || m_pendingFirstRunOnboarding)
        co_return;
    try {
        const bool due = co_await ApiService::userNeedsOnboarding();
        // Signed out meanwhile: the answer is about a session that has ended.
        if (self && session == m_session && due) {
            m_pendingFirstRunOnboarding = true;
            notify();
        }
    } catch (const std::exception& e) {
        qCDebug(lcAuth) << "onboarding check failed:" << e.what();
    }
}

QCoro::Task<> AuthService::refreshProfile() {
    QPointer<AuthService> self(this);
    const quint64 session = m_session;
    const auto profile = co_await ApiService::getProfile();
    if (!self || session != m_session || !profile)
        co_return;
    takeProfile(*profile);
    notify();
}

void AuthService::refreshInBackground() {
    [](QPointer<AuthService> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        try {
            co_await self->refreshProfile();
        } catch (const std::exception& e) {
            qCDebug(lcAuth) << "profile refresh after sign-up failed:" << e.what();
        }
    }(QPointer<AuthService>(this));
}

QCoro::Task<> AuthService::forgetToken(QString token) {
    // The sign-out may have deleted the token before it was written: it goes now, unless
    // it is no longer this one.
    try {
        const std::optional<QString> stored = co_await ApiService::getToken();
        if (stored && *stored == token)
            co_await ApiService::clearToken();
    } catch (...) {
        logIgnored(lcAuth, "deleting a token that came during a sign-out");
    }
}

QCoro::Task<> AuthService::logout() {
    QPointer<AuthService> self(this);
    // Work still running for the session that ends here writes nothing once it resumes,
    // and from here on no restore, retry or browser sign-in signs anyone in: the waiting
    // restore ends first, before the service is asked.
    ++m_session;
    ++m_signingOut;
    leavePendingRestore();
    BrowserSignInAttempt::end();
    const bool inMemory = ApiService::tokenKeptInMemory();
    try {
        co_await ApiService::logout();
        co_await Platform::credentialStore().remove(lastEmailKey);
    } catch (const VarnoError& e) {
        // A session kept in memory wrote nothing to the store there is to delete.
        if (!inMemory || e.kind() != VarnoError::Kind::Store) {
            if (self)
                --m_signingOut;
            throw;
        }
    } catch (...) {
        if (self)
            --m_signingOut;
        throw;
    }
    if (!self)
        co_return;
    --m_signingOut;
    leavePendingRestore();
    m_isAuthenticated = false;
    m_user.reset();
    m_error.reset();
    m_pendingFirstRunOnboarding = false;
    notify();
}
