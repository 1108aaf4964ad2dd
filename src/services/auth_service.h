#pragma once

#include "core/durations.h"
#include "core/json.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

// The one session object: who is signed in, the last sign-in error, and whether the
// web application should open on its first-run onboarding. Screens listen to changed().
class AuthService : public QObject {
    Q_OBJECT
public:
    explicit AuthService(QObject* parent = nullptr);

    bool isAuthenticated() const { return m_isAuthenticated; }
    bool pendingFirstRunOnboarding() const { return m_pendingFirstRunOnboarding; }
    const std::optional<Json>& user() const { return m_user; }
    const std::optional<QString>& error() const { return m_error; }

    // The user's "email" / "username" text, or "" when there is none.
    QString email() const;
    QString username() const;

    // Restores the saved session at start. A token the service rejects (401 or 403) is
    // deleted; when the service cannot be reached, answers 5xx or anything but a profile,
    // the token stays and the restore is pending: it is retried by itself (connectivity
    // back, the back-off timer) and by retryRestore(). A credential-store failure or a
    // malformed profile throws. After beginRestore() it waits for that restore instead.
    QCoro::Task<> init();
    // Starts the restore ahead of init(), so that the credential store and the service
    // are asked while the window is still being made; the next init() takes its outcome.
    void beginRestore();
    void clearPendingFirstRunOnboarding();

    // A stored token waits for the service: the user works from the offline copy.
    bool restorePending() const { return m_restorePending; }
    // Signed in, or a saved session waiting for the service; neither once a sign-out began.
    bool hasSession() const { return (m_isAuthenticated || m_restorePending) && !signingOut(); }
    // A sign-out has begun and not finished: nothing signs anyone in meanwhile.
    bool signingOut() const { return m_signingOut > 0; }
    // The address of the last password sign-in, to name a pending session by.
    const QString& savedEmail() const { return m_savedEmail; }
    // Tries the pending restore now; does nothing when none is pending or one is running.
    QCoro::Task<> retryRestore();
    // The back-off between automatic retries: first delay, doubled up to the last.
    static constexpr Duration firstRetryDelay = durations::firstRestoreRetry;
    static constexpr Duration maxRetryDelay = durations::lastRestoreRetry;
    const QTimer& restoreRetryTimer() const { return *m_retryTimer; }

    // Sign-in and sign-out. `login` and `registerAccount` give the result map:
    // {"require2FA": true}, or {"success": bool, "error": text or null}.
    // (`register` is a C++ keyword, hence `registerAccount`.)
    QCoro::Task<Json> login(QString email, QString password, std::optional<QString> totpCode = std::nullopt);
    QCoro::Task<Json> registerAccount(QString email, QString username, QString password);
    QCoro::Task<bool> applyOAuthSession(std::optional<Json> user, QString token, bool isNewAccount);
    QCoro::Task<> refreshProfile();
    QCoro::Task<> logout();

Q_SIGNALS:
    void changed();
    // A pending restore got its profile: the session is signed in as after a restore.
    void restored();
    // A pending restore ended without a session (the token was rejected or the profile
    // was malformed).
    void restoreEnded();

private:
    enum class ProfileOutcome { Profile, Rejected, Unavailable };
    struct ProfileAnswer {
        ProfileOutcome outcome;
        Json profile;
    };
    // The profile request of a restore, telling a rejection from an unreachable service.
    // `token` when the caller has just read it, so that the store is not asked twice.
    static QCoro::Task<ProfileAnswer> fetchRestoreProfile(std::optional<QString> token = std::nullopt);
    void enterPendingRestore();
    // Signed in from here on: no saved session is waiting and no browser sign-in either.
    void becomeSignedIn();
    // True when a sign-out began after the work that saw `session` started.
    bool signedOutSince(quint64 session) const { return session != m_session || signingOut(); }
    void leavePendingRestore();
    void scheduleRetry();
    void onConnectivityChanged(const QStringList& kinds);
    QCoro::Task<> _hydrateAfterOAuth();
    // Deletes the stored token when it is still `token`; failures are dropped.
    static QCoro::Task<> forgetToken(QString token);
    // Takes "user" from a profile answer; throws VarnoError(Format) when "subscription"
    // or "credits" is present with the wrong type.
    void takeProfile(const Json& profile);
    // Starts refreshProfile() without waiting; its failures are dropped.
    void refreshInBackground();
    // {"success": isAuthenticated, "error": error or null}
    Json loginResult() const;
    void notify() { Q_EMIT changed(); }

    // Counts sign-outs; background work checks it after each wait.
    quint64 m_session = 0;
    int m_signingOut = 0; // sign-outs running
    bool m_isAuthenticated = false;
    bool m_pendingFirstRunOnboarding = false;
    std::optional<Json> m_user;
    std::optional<QString> m_error;

    bool m_restorePending = false;
    bool m_retrying = false;
    // Counts ends of pending restores; a retry checks it after its wait.
    quint64 m_pendingRestores = 0;
    QString m_savedEmail;
    std::chrono::milliseconds m_retryDelay = firstRetryDelay;
    QTimer* m_retryTimer;
    QMetaObject::Connection m_connectivity;
    // The restore beginRestore() started, until init() takes it.
    struct EarlyRestore;
    std::shared_ptr<EarlyRestore> m_earlyRestore;

    QCoro::Task<> restore();
};
