#pragma once

#include "core/durations.h"
#include "screens/varno_screen.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QPushButton;
class QTimer;
class OfflineTasksScreen;
class VarnoBrandLoader;
class WebAppHost;

// The signed-in screen behind "/home": shows the web application (held by its
// WebAppHost) with a loading overlay, a load-failed panel and an offline banner over it,
// the offline task list while the application cannot load, and keeps the cache fed.
class HomeScreen : public VarnoScreen {
    Q_OBJECT
public:
    explicit HomeScreen(Navigator& app, QWidget* parent = nullptr);
    // A still picture of one state, for the screenshot tool: the screen starts nothing.
    enum class Still { Loading, LoadFailed, OfflineBanner, OfflineList };
    HomeScreen(Navigator& app, Still still, QWidget* parent = nullptr);
    ~HomeScreen() override;

    static constexpr Duration startWatchdogDelay = durations::startWatchdog;
    // Links that came before the application's page, kept until it is there (the newest).
    static constexpr qsizetype waitingLinksLimit = 4;

    WebAppHost& webApp() const { return *m_webApp; }
    bool loading() const { return _loading; }
    bool offline() const { return _offline; }
    bool loadFailed() const { return _loadFailed; }
    // Opened on a saved session that waits for the service: the offline copy is shown and
    // nothing of the web application is loaded until the session is restored.
    bool waitingForSession() const { return m_waitingForSession; }

    // The events that reach the screen from outside; each is the step it fires.
    void _onLifecycleChanged(Qt::ApplicationState state);
    void _onConnectivityChanged(const QStringList& kinds);
    void _onStartWatchdog();
    void _retry();
    void _handleDeepLink(const QUrl& uri);
    QCoro::Task<> _reloadFromTitleBar();
    QString _loadingMessage() const;

    // What the user sees; for tests.
    QWidget* contentLayer() const;
    OfflineTasksScreen* offlineTasks() const { return m_offlineList; }
    QWidget* loadingOverlay() const { return m_overlay; }
    QWidget* loadFailedPanel() const { return m_failedPanel; }
    QWidget* offlineBanner() const { return m_banner; }
    QPushButton* retryButton() const { return m_retryButton; }
    QString loadingText() const;
    QTimer* startWatchdog() const { return m_watchdog; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _start();
    void startWebApp();
    void buildWebView();
    void placeView();
    void openWaitingLinks();
    void onSessionRestored();
    void onRestoreEnded();
    void _teardown();
    QCoro::Task<> _checkConnectivity();
    QCoro::Task<> _syncCache();
    static QCoro::Task<> syncReminders();
    void _goNativeLogin();
    void onAppReady();
    void _repaint();
    void buildLayers();
    void layoutLayers();
    void showOfflineList(bool content, bool visible);
    bool appReady() const;
    // The offline task list is the content layer.
    bool listIsContent() const;
    // ... and it is shown in place of the loading overlay and the load-failed panel.
    bool listInsteadOfOverlays() const;

    WebAppHost* m_webApp;
    bool _loading = true;
    bool _offline = false;
    bool _loadFailed = false;
    std::optional<Still> m_still; // a still picture: nothing starts
    bool m_waitingForSession = false;
    QList<QUrl> m_waitingLinks;

    QWidget* m_webLayer = nullptr;
    OfflineTasksScreen* m_offlineList = nullptr;
    QWidget* m_overlay = nullptr;
    VarnoBrandLoader* m_loader = nullptr;
    QWidget* m_failedPanel = nullptr;
    QPushButton* m_retryButton = nullptr;
    QWidget* m_banner = nullptr;
    QTimer* m_watchdog = nullptr;
    QMetaObject::Connection m_lifecycle;
    QMetaObject::Connection m_connectivity;
    bool m_started = false;
};
