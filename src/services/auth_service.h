#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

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

    // Restores the saved session at start. A token whose profile cannot be fetched is
    // deleted; a credential-store failure or a malformed profile throws.
    QCoro::Task<> init();
    void clearPendingFirstRunOnboarding();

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

private:
    QCoro::Task<> _hydrateAfterOAuth();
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
    bool m_isAuthenticated = false;
    bool m_pendingFirstRunOnboarding = false;
    std::optional<Json> m_user;
    std::optional<QString> m_error;
};
