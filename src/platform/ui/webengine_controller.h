#pragma once

#include "core/event_budget.h"
#include "platform/ui/webview_controller.h"

#include <QHash>
#include <QPointer>

#include <chrono>

#include <memory>

class QPrinter;
class QWebChannel;
class QWebEngineDownloadRequest;
class QWebEngineNotification;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class WebEnginePage;

// The web view port on Qt WebEngine. Pages of one user-data folder share one
// persistent profile (cookies, storage and cache live in that folder).
class WebEngineController final : public WebViewController {
    Q_OBJECT
public:
    explicit WebEngineController(const QString& userDataFolder, QObject* parent = nullptr);
    ~WebEngineController() override;

    QWidget* widget() override;

    void setJavaScriptEnabled(bool enabled) override;
    void setBackgroundColor(const QColor& color) override;
    void addJavaScriptChannel(const QString& name, MessageHandler handler) override;
    void setUserAgent(const QString& userAgent) override;
    void setNavigationDelegate(NavigationDelegate delegate) override;
    void setPageFinishedHandler(UrlHandler handler) override;
    void setWebResourceErrorHandler(UrlHandler handler) override;

    QCoro::Task<> loadRequest(QUrl url) override;
    QCoro::Task<QVariant> runJavaScriptReturningResult(QString script) override;
    QCoro::Task<> reload() override;
    QString currentUrl() const override;

    QCoro::Task<> clearCookies() override;
    QCoro::Task<> setCookie(QString name, QString value, QUrl origin, QString path) override;

    void setZoomFactor(qreal factor) override;
    QCoro::Task<FindResult> findText(QString text, bool backward) override;
    void printPage() override;
    void setSpellCheckLanguage(QString language) override;
    void setDownloadDelegate(DownloadDelegate delegate) override;
    void setPermissionDelegate(PermissionDelegate delegate) override;
    void setNotificationHandler(NotificationHandler handler) override;
    qint64 renderProcessId() const override;
    bool terminateRenderProcess(qint64 processId) override;
    bool waitingForUser() const override;

    QWebEngineProfile* profile() const { return m_profile; }
    QWebEnginePage* page() const;

    // Starts the engine for `userDataFolder` ahead of the first view on it, over the next
    // turns of the event loop: its profile, then a hidden page with its renderer. The
    // first controller on that folder takes that page over, so that its first load does
    // not pay the engine's cold start.
    static void warmUp(const QString& userDataFolder);

    // What the page's own navigation and new-window requests are checked against.
    NavigationDecision decide(const QUrl& url) const;
    // A message the page posted on channel `name`; dropped unless it is a text posted
    // while the main frame shows a page of the service.
    void deliverMessage(const QString& name, const QVariant& message) const;
    // A page's alert: shown, without waiting, for the service's own document, one at a
    // time and no more than a few in a row per page load.
    void showAlert(const QUrl& securityOrigin, const QString& message);

    static constexpr int dialogsPerLoad = 3;
    static constexpr auto dialogWindow = std::chrono::seconds(10);
    // How long a click or key press in the page stands for the user asking.
    static constexpr auto gestureLifetime = std::chrono::seconds(5);

    // A notification of a page in `profile`, for the newest view on it.
    static void presentNotification(QWebEngineProfile* profile,
                                    std::unique_ptr<QWebEngineNotification> notification);

private:
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void onPrintRequested();
    // A click or key press in the page not used yet for a download or a print.
    bool takeUserGesture();
    bool fromServiceDocument(const QWebEngineDownloadRequest* request) const;
    void onDownloadRequested(QWebEngineDownloadRequest* request);
    void onFeaturePermissionRequested(const QUrl& origin, int feature);

    QWebEngineProfile* m_profile;
    QPointer<QWebEngineView> m_view;
    WebEnginePage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    mutable bool m_deciding = false;
    QHash<QString, MessageHandler> m_messageHandlers;
    NavigationDelegate m_delegate;
    UrlHandler m_pageFinished;
    UrlHandler m_resourceError;
    DownloadDelegate m_downloadDelegate;
    PermissionDelegate m_permissionDelegate;
    NotificationHandler m_notificationHandler;
    qreal m_zoomFactor = 1.0;
    std::unique_ptr<QPrinter> m_printer; // while a print runs
    EventBudget m_dialogs{dialogsPerLoad, dialogWindow};
    bool m_dialogsStopped = false; // for the rest of this page load
    QPointer<QWidget> m_alert;     // the alert shown
    quint64 m_usedGesture = 0;
};
