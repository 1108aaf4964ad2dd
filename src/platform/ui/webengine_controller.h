#pragma once

#include "platform/ui/webview_controller.h"

#include <QPointer>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class WebEngineChannels;
class WebEngineCookies;
class WebEngineDownloads;
class WebEnginePage;
class WebEnginePageTools;
class WebEnginePermissions;
class WebEngineRenderProcess;

// The web view port on Qt WebEngine: one view and its page, on the persistent profile of
// its user-data folder (cookies, storage and cache live in that folder; pages of one
// folder share it). Navigation and scripts are here; each facet is a child object on the
// same page (webengine_facets.h).
class WebEngineController final : public WebViewController {
    Q_OBJECT
public:
    explicit WebEngineController(const QString& userDataFolder, QObject* parent = nullptr);
    ~WebEngineController() override;

    QWidget* widget() override;

    void setJavaScriptEnabled(bool enabled) override;
    void setBackgroundColor(const QColor& color) override;
    void setUserAgent(const QString& userAgent) override;
    void setNavigationDelegate(NavigationDelegate delegate) override;
    void setPageFinishedHandler(UrlHandler handler) override;
    void setWebResourceErrorHandler(UrlHandler handler) override;

    QCoro::Task<> loadRequest(QUrl url) override;
    QCoro::Task<QVariant> runJavaScriptReturningResult(QString script) override;
    QCoro::Task<> reload() override;
    QString currentUrl() const override;

    WebScriptChannels& channels() override;
    WebCookies& cookies() override;
    WebDownloads& downloads() override;
    WebPageTools& tools() override;
    WebPermissions& permissions() override;
    WebRenderProcess& renderProcess() override;

    QWebEngineProfile* profile() const { return m_profile; }
    QWebEnginePage* page() const;

    // Starts the engine for `userDataFolder` ahead of the first view on it, over the next
    // turns of the event loop: its profile, then a hidden page with its renderer. The
    // first controller on that folder takes that page over, so that its first load does
    // not pay the engine's cold start.
    static void warmUp(const QString& userDataFolder);

    // What the page's own navigation and new-window requests are checked against.
    NavigationDecision decide(const QUrl& url) const;

private:
    void onLoadFinished(bool ok);

    QWebEngineProfile* m_profile;
    QPointer<QWebEngineView> m_view;
    WebEnginePage* m_page = nullptr;
    mutable bool m_deciding = false;
    NavigationDelegate m_delegate;
    UrlHandler m_pageFinished;
    UrlHandler m_resourceError;
    WebEngineChannels* m_channels;
    WebEngineCookies* m_cookies;
    WebEnginePageTools* m_tools;
    WebEngineRenderProcess* m_renderProcess;
    WebEnginePermissions* m_permissions;
    WebEngineDownloads* m_downloads;
};
