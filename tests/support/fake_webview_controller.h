#pragma once

#include "platform/platform.h"
#include "platform/ui/varno_webview.h"
#include "support/fake_web_facets.h"

#include <QWidget>

#include <memory>
#include <vector>

// A web view that runs nothing: it and its fake facets record into a FakeWebView.
class FakeWebViewController final : public WebViewController {
    Q_OBJECT
public:
    explicit FakeWebViewController(std::shared_ptr<FakeWebView> log = std::make_shared<FakeWebView>());
    ~FakeWebViewController() override;

    FakeWebView& log() { return *m_log; }

    QWidget* widget() override { return m_widget.get(); }
    void setJavaScriptEnabled(bool enabled) override;
    void setBackgroundColor(const QColor& color) override;
    void setUserAgent(const QString& userAgent) override;
    void setNavigationDelegate(NavigationDelegate delegate) override;
    void setPageFinishedHandler(UrlHandler handler) override;
    void setWebResourceErrorHandler(UrlHandler handler) override;
    QCoro::Task<> loadRequest(QUrl url) override;
    QCoro::Task<QVariant> runJavaScriptReturningResult(QString script) override;
    QCoro::Task<> reload() override;
    QString currentUrl() const override { return m_log->currentUrl; }

    // The fakes, so that a test can play the page's side of each.
    FakeWebScriptChannels& channels() override { return *m_channels; }
    FakeWebCookies& cookies() override { return *m_cookies; }
    FakeWebDownloads& downloads() override { return *m_downloads; }
    FakeWebPageTools& tools() override { return *m_tools; }
    FakeWebPermissions& permissions() override { return *m_permissions; }
    FakeWebRenderProcess& renderProcess() override { return *m_renderProcess; }

    // The page's side.
    void finishPage(const QString& url);
    NavigationDecision navigate(const QString& url) const;

private:
    std::shared_ptr<FakeWebView> m_log;
    std::unique_ptr<QWidget> m_widget;
    NavigationDelegate m_delegate;
    UrlHandler m_pageFinished;
    UrlHandler m_resourceError;
    FakeWebScriptChannels* m_channels;
    FakeWebCookies* m_cookies;
    FakeWebDownloads* m_downloads;
    FakeWebPageTools* m_tools;
    FakeWebPermissions* m_permissions;
    FakeWebRenderProcess* m_renderProcess;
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
