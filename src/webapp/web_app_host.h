#pragma once

#include "core/durations.h"
#include "core/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AuthService;
class DesktopUpdateBridge;
class QTimer;
class QWidget;
class WebComforts;
class WebViewController;

// The web application in its web view: the view and its settings, the hand-off of the
// native session into the page, the page scripts and the sign-out the page asks for.
// The home screen owns it, shows its view and reads its state; `shown` tells whether
// that screen is still the one on display, which every step checks after its waits.
//
// Made backstage (see WebAppBackstage), it works out of sight until a screen takes it
// over: the page loads, but nothing of it reaches the window (the chrome's theme) and the
// screen hears what it missed when it takes the host.
class WebAppHost : public QObject {
    Q_OBJECT
public:
    enum class Stage { OnScreen, Backstage };
    WebAppHost(AuthService& session, std::function<bool()> shown, QObject* parent = nullptr,
               Stage stage = Stage::OnScreen);
    ~WebAppHost() override;

    // A screen takes a backstage host over: it becomes the owner, `ownerShown` says from
    // then on whether it is shown, and what the host kept back reaches the window and the
    // screen (on the next turn).
    void showIn(QObject* owner, std::function<bool()> ownerShown);
    bool backstage() const { return m_stage == Stage::Backstage; }

    static constexpr Duration bootFallbackDelay = durations::bootFallback;
    static constexpr Duration themeTimeout = durations::theme;
    static constexpr auto minimumResyncInterval = std::chrono::seconds(60);
    static constexpr const char* shellChannel = "VarnoShell";
    static constexpr const char* webUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "VarnoDesktop/1.0 Chrome/131.0.0.0 Safari/537.36";

    // State, for the screen's layers and for tests.
    WebViewController* controller() const { return _controller.get(); }
    QWidget* viewWidget() const;
    bool appReady() const { return _appReady; }
    bool sessionInjected() const { return _sessionInjected; }
    bool bootStarted() const { return _bootStarted; }
    bool openAppStarted() const { return _openAppStarted; }
    // From the start of a sign-out until its wipe is done.
    bool signingOut() const { return m_signingOut; }
    QTimer* bootFallback() const { return m_bootFallback; }
    DesktopUpdateBridge* updates() const { return m_update; }
    // Zoom, find, downloads and the rest around the view; none before the view is built.
    WebComforts* comforts() const { return m_comforts; }

    // Creates the web view with its settings in order and starts the hand-off; once.
    void _buildWebView();
    // Runs the hand-off again from the start (the load-failed panel's retry).
    void restartHandOff();

    // Session hand-off.
    QCoro::Task<> _bootstrapAppLoad();
    QCoro::Task<> _injectSessionAndOpenApp();
    // True when the session script ran in a page of the service.
    QCoro::Task<bool> _injectSession();
    QCoro::Task<QString> _sessionInjectionJs(QString extraLines, QString token, Json user);
    void _onBootFallback();
    QCoro::Task<> _enforceAccessAndTheme();
    QCoro::Task<> _onPageFinished(QString url);

    // Page scripts and sign-out.
    QCoro::Task<> _applyFixes();
    void _onShellMessage(const QString& message);
    QCoro::Task<> _handleWebLogout();
    QCoro::Task<> _openWebSettings(QString page = QStringLiteral("general"));
    QCoro::Task<> _triggerWebResync();
    QCoro::Task<> reload();
    QCoro::Task<> reloadIfReady();
    QCoro::Task<> openPath(QString path);

Q_SIGNALS:
    // An application page finished loading: the application is usable.
    void ready();
    // There is no session to hand over: the native login is needed.
    void nativeLoginNeeded();
    // The page signed the user out and the local wipe is done.
    void signedOut();
    // A shell message the host does not act on itself (e.g. "desktop-update").
    void shellMessage(const QString& message);
    // The page's process crashed, was killed or stopped answering: the view shows nothing
    // usable until the hand-off runs again.
    void pageLost();

private:
    bool shown() const { return m_shown(); }
    void onPageLost();
    // Tells the screen, or keeps it for the screen that takes a backstage host.
    void tell(void (WebAppHost::*signal)());
    void applyChromeTheme(const std::optional<QString>& theme);

    AuthService& m_session;
    std::function<bool()> m_shown;
    Stage m_stage;
    QList<void (WebAppHost::*)()> m_untold;
    // The chrome's theme, kept back while backstage.
    std::optional<std::optional<QString>> m_chromeTheme;
    bool m_signingOut = false;
    // Shared so that a sign-out in progress can finish with the view after the screen went.
    std::shared_ptr<WebViewController> _controller;
    bool _appReady = false;
    bool _sessionInjected = false;
    bool _bootStarted = false;
    bool _openAppStarted = false;
    std::optional<QDateTime> _lastResyncAt;
    QTimer* m_bootFallback;
    DesktopUpdateBridge* m_update = nullptr;
    WebComforts* m_comforts = nullptr;
};
