#pragma once

#include "core/json.h"
#include "screens/varno_screen.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMetaObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class OfflineTasksScreen;
class VarnoBrandLoader;
class WebViewController;

// The signed-in screen behind "/home": hosts the web application in the web view, hands
// the native session over to it, and keeps the offline cache fed around it.
//
// The steps are public so that tests can run the one a timer or an outside event fires.
class HomeScreen : public VarnoScreen {
    Q_OBJECT
public:
    explicit HomeScreen(VarnoApp& app, QWidget* parent = nullptr);
    ~HomeScreen() override;

    static constexpr auto startWatchdogDelay = std::chrono::seconds(16);
    static constexpr auto bootFallbackDelay = std::chrono::seconds(3);
    static constexpr auto themeTimeout = std::chrono::seconds(3);
    static constexpr auto minimumResyncInterval = std::chrono::seconds(60);
    static constexpr const char* menuChannel = "varno/desktop_menu";
    static constexpr const char* shellChannel = "VarnoShell";
    static constexpr const char* webUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "VarnoDesktop/1.0 Chrome/131.0.0.0 Safari/537.36";

    // State of this screen.
    std::unique_ptr<WebViewController> _controller;
    bool _loading = true;
    bool _offline = false;
    bool _appReady = false;
    bool _sessionInjected = false;
    bool _bootStarted = false;
    bool _openAppStarted = false;
    bool _updateRunning = false;
    bool _loadFailed = false;
    std::optional<QDateTime> _lastResyncAt;

    // Screen start and the events that reach the screen from outside.
    void _start();
    void _onLifecycleChanged(Qt::ApplicationState state);
    void _onConnectivityChanged(const QStringList& kinds);
    void _onStartWatchdog();
    void _onBootFallback();
    void _retry();
    QString _loadingMessage() const;

    QCoro::Task<> _checkConnectivity();
    QCoro::Task<> _syncCache();
    QCoro::Task<> _enforceAccessAndTheme();
    void _buildWebView();
    QCoro::Task<> _onPageFinished(QString url);

    // Session hand-off.
    QCoro::Task<> _bootstrapAppLoad();
    QCoro::Task<> _injectSessionAndOpenApp();
    QCoro::Task<> _injectSession();
    QCoro::Task<QString> _sessionInjectionJs(QString extraLines, QString token, Json user);
    static Json _sessionMap(const Json& user, const QString& token);
    static QString _openAppJs(const QString& token, const QString& destination);
    static QString _shellMarkersJs();

    // Page scripts and sign-out.
    QCoro::Task<> _applyFixes();
    static QString _fixupJs(const std::optional<QString>& theme);
    void _onShellMessage(const QString& message);
    QCoro::Task<> _handleWebLogout();
    QCoro::Task<> _openWebSettings(QString page = QStringLiteral("general"));
    static QString _settingsJs(const QString& page);
    static QString _resyncJs();
    QCoro::Task<> _triggerWebResync();

    // Entry points for the title-bar menu and deep links.
    QCoro::Task<> _reloadFromTitleBar();
    void _handleDeepLink(const QUrl& uri);
    void _goNativeLogin();

    // What the user sees; for tests.
    QWidget* contentLayer() const;
    OfflineTasksScreen* offlineTasks() const { return m_offlineList; }
    QWidget* loadingOverlay() const { return m_overlay; }
    QWidget* loadFailedPanel() const { return m_failedPanel; }
    QWidget* offlineBanner() const { return m_banner; }
    QPushButton* retryButton() const { return m_retryButton; }
    QString loadingText() const;
    QTimer* startWatchdog() const { return m_watchdog; }
    QTimer* bootFallback() const { return m_bootFallback; }
    // Redraws the layers from the flags.
    void _repaint();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _teardown();
    void layoutLayers();
    void showOfflineList(bool content, bool visible);
    static QString cleanPageName(const QString& page);

    QWidget* m_webLayer = nullptr;
    OfflineTasksScreen* m_offlineList = nullptr;
    QWidget* m_overlay = nullptr;
    VarnoBrandLoader* m_loader = nullptr;
    QWidget* m_failedPanel = nullptr;
    QPushButton* m_retryButton = nullptr;
    QWidget* m_banner = nullptr;
    QTimer* m_watchdog = nullptr;
    QTimer* m_bootFallback = nullptr;
    QMetaObject::Connection m_lifecycle;
    QMetaObject::Connection m_connectivity;
    bool m_started = false;
};
