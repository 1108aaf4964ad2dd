#pragma once

#include "core/durations.h"
#include "core/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class AuthService;
class BrowserWaitPanel;
class QTimer;
class QWidget;

// Google and Microsoft sign-in in the user's own browser, for the login screen that
// owns it. The browser opens the service's start page; the one-time code comes back
// to the loopback listener or as a "varno://oauth?code=…" link, is exchanged for a
// session, and the screen moves on to "/home". While it waits, the flow's panel stands
// in for the screen.
class BrowserSignInFlow : public QObject {
    Q_OBJECT
public:
    // What the flow uses of the screen that owns it.
    struct Screen {
        AuthService* session = nullptr;
        std::function<bool()> shown;   // still the current route
        std::function<bool()> loading; // a submit, resume or exchange runs
        std::function<void(bool)> setLoading;
        std::function<void(std::optional<QString>)> setError; // the banner; none hides it
        std::function<void()> signedIn;                       // replace the screen by "/home"
        std::function<QString()> language;
        // Where the keyboard goes back to when the panel closes.
        std::function<QWidget*(const QString& provider)> providerButton;
    };

    static constexpr Duration pollInterval = durations::browserSignInPoll;
    static constexpr const char* googleError = "Erreur de connexion Google. Reessaye.";
    static constexpr const char* microsoftError = "Erreur de connexion Microsoft. Reessaye.";
    static constexpr const char* sessionNotFound = "Session introuvable. Reessaye.";
    static constexpr const char* sessionInvalid = "Session invalide. Reessaye.";

    // The panel is made a child of `panelParent`, hidden until a sign-in starts. Once
    // the screen is the current route, the flow takes deep links and polls once.
    BrowserSignInFlow(Screen screen, QWidget* panelParent);
    // Disposal: the poll timer stops, the listener closes, the link slot is emptied
    // when it still holds this flow's handler, and this flow's attempt ends.
    ~BrowserSignInFlow() override;

    bool awaitingBrowser() const { return _awaitingBrowser; }
    // A code came after the attempt's lifetime: the panel says so and offers to reopen.
    bool expired() const { return m_expired; }
    bool googleLoading() const { return _googleLoading; }
    bool microsoftLoading() const { return _microsoftLoading; }
    QString pendingProvider() const { return _pendingProvider; }
    BrowserWaitPanel* panel() const { return m_panel; }
    QTimer* deepLinkPollTimer() const { return _deepLinkPollTimer; }
    // The start page of the last sign-in, as given to the browser.
    QUrl startUrl() const { return m_startUrl; }

    QCoro::Task<> _loginWithGoogle();
    QCoro::Task<> _loginWithMicrosoft();
    QCoro::Task<> _startDesktopBrowserOAuth(QString provider);
    QCoro::Task<> _reopenDesktopBrowserOAuth();
    void _cancelDesktopBrowserOAuth();
    void _copyStartUrl();
    void _onDesktopDeepLink(const QUrl& uri);
    QCoro::Task<> _completeFromShellCode(QString code);
    QCoro::Task<> _completeOAuthLogin(Json result);

    static QUrl _startUrlFor(const QString& provider, std::optional<quint16> port);

Q_SIGNALS:
    // The flow's state changed; the screen redraws.
    void changed();

private:
    void _start();
    QCoro::Task<> _loginWith(QString provider, const char* failure);
    bool shown() const { return m_screen.shown && m_screen.shown(); }
    // Still the attempt the user started last, and not cancelled.
    bool current(quint64 attempt) const { return attempt == m_attempt && _awaitingBrowser; }
    void setError(std::optional<QString> message);
    // The code came too late: everything of the attempt stops and the panel says why.
    void showExpired();
    void update();
    // The wait is over: the screen comes back with the keyboard on the button that
    // started the sign-in.
    void closePanel();

    Screen m_screen;
    QPointer<BrowserWaitPanel> m_panel;
    QTimer* _deepLinkPollTimer;
    bool _awaitingBrowser = false;
    bool _googleLoading = false;
    bool _microsoftLoading = false;
    bool _oauthCompleting = false;
    bool m_copied = false;
    bool m_expired = false;
    quint64 m_attempt = 0; // bumped by every start and cancel
    quint64 m_signInAttempt = 0; // the BrowserSignInAttempt this flow began last
    QString _pendingProvider = QStringLiteral("google");
    QUrl m_startUrl;
};
