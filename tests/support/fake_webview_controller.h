#pragma once

#include "platform/platform.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/webview_controller.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class FakeWebViewController;

// What one fake web view was asked to do, kept after the view itself is gone (a screen
// that leaves its route deletes its web view), plus the page's side of the exchange.
struct FakeWebView {
    struct Cookie {
        QString name, value;
        QUrl origin;
        QString path;
    };

    QString userDataFolder;
    QStringList calls; // the settings, in the order they were made
    QList<QUrl> loads;
    QStringList scripts;
    int reloads = 0;
    int cookieClears = 0;
    std::vector<Cookie> cookies; // the store as it is now
    bool javaScriptEnabled = false;
    QColor backgroundColor;
    QString userAgent;
    QStringList channels;
    qreal zoomFactor = 1.0;
    QString spellCheckLanguage;
    QList<std::pair<QString, bool>> searches; // text, backward
    int prints = 0;
    int terminations = 0;
    qint64 renderProcess = 4242; // the process rendering the page; a new one after each end
    bool waitingForUser = false; // a dialog of the page is shown

    // What the page's search finds; nothing unless told.
    std::function<WebViewController::FindResult(const QString& text, bool backward)> findResult;

    // Faults a test can script.
    std::function<bool(const QString& script)> failScript; // true: the run fails
    std::function<QVariant(const QString& script)> scriptResult;
    bool failLoads = false;
    bool failCookies = false;

    QStringList scriptsContaining(const QString& part) const;

    // The page's side; nothing happens once the view is gone.
    QPointer<FakeWebViewController> controller;
    void finishPage(const QString& url);
    void postMessage(const QString& channel, const QString& message);
    NavigationDecision navigate(const QString& url) const;
};

// A web view that runs nothing: it records into a FakeWebView.
class FakeWebViewController final : public WebViewController {
    Q_OBJECT
public:
    explicit FakeWebViewController(std::shared_ptr<FakeWebView> log = std::make_shared<FakeWebView>());
    ~FakeWebViewController() override;

    FakeWebView& log() { return *m_log; }

    QWidget* widget() override { return m_widget.get(); }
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
    QString currentUrl() const override { return m_current; }
    QCoro::Task<> clearCookies() override;
    QCoro::Task<> setCookie(QString name, QString value, QUrl origin, QString path) override;
    void setZoomFactor(qreal factor) override { m_log->zoomFactor = factor; }
    QCoro::Task<FindResult> findText(QString text, bool backward) override;
    void printPage() override { ++m_log->prints; }
    void setSpellCheckLanguage(QString language) override { m_log->spellCheckLanguage = language; }
    void setDownloadDelegate(DownloadDelegate delegate) override { m_downloads = std::move(delegate); }
    void setPermissionDelegate(PermissionDelegate delegate) override { m_permissions = std::move(delegate); }
    void setNotificationHandler(NotificationHandler handler) override {
        m_notifications = std::move(handler);
    }
    qint64 renderProcessId() const override { return m_log->renderProcess; }
    // Ends the page's process at once, as the real one does.
    bool terminateRenderProcess(qint64 processId) override;
    bool waitingForUser() const override { return m_log->waitingForUser; }

    // The page's side of the comforts.
    // The path given, empty when refused.
    QString offerDownload(const QString& suggestedName, bool clicked = true);
    bool askPermission(const QUrl& origin, PageFeature feature) const;
    bool notify(const PageNotice& notice) const; // true: shown

    void finishPage(const QString& url);
    void postMessage(const QString& channel, const QString& message);
    NavigationDecision navigate(const QString& url) const;

private:
    std::shared_ptr<FakeWebView> m_log;
    std::unique_ptr<QWidget> m_widget;
    QString m_current;
    QHash<QString, MessageHandler> m_channels;
    NavigationDelegate m_delegate;
    UrlHandler m_pageFinished;
    UrlHandler m_resourceError;
    DownloadDelegate m_downloads;
    PermissionDelegate m_permissions;
    NotificationHandler m_notifications;
};

// Makes createVarnoWebViewController hand out fakes for the life of a test.
class FakeWebViewFactory {
public:
    FakeWebViewFactory();
    ~FakeWebViewFactory();
    FakeWebViewFactory(const FakeWebViewFactory&) = delete;
    FakeWebViewFactory& operator=(const FakeWebViewFactory&) = delete;

    // The newest web view's record; none before the first.
    FakeWebView* last() const { return m_views.empty() ? nullptr : m_views.back().get(); }
    int created() const { return int(m_views.size()); }

private:
    Platform::WebViewFactory m_saved;
    std::vector<std::shared_ptr<FakeWebView>> m_views;
};

// Makes createVarnoWebViewController (and warmUpVarnoWebView) use the real web engine for
// the life of a test.
class RealWebViews {
public:
    RealWebViews();
    ~RealWebViews();
    RealWebViews(const RealWebViews&) = delete;
    RealWebViews& operator=(const RealWebViews&) = delete;

private:
    Platform::WebViewFactory m_saved;
    Platform::WebViewWarmUp m_savedWarmUp;
};
