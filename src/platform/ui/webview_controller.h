#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;
class WebCookies;
class WebDownloads;
class WebPageTools;
class WebPermissions;
class WebRenderProcess;
class WebScriptChannels;

// What the adapter does with a main-frame navigation or a new-window request, as the
// navigation delegate decided it.
enum class NavigationDecision { Navigate, Prevent };

// The embedded web view as the home screen drives it: its widget, where it goes and the
// scripts it runs. The rest of what the view offers comes in facets (each header says
// what it holds), so that a caller names only the facet it uses. The real adapter is Qt
// WebEngine here (WebView2 on Windows); unit tests drive fakes.
class WebViewController : public QObject {
    Q_OBJECT
public:
    using NavigationDelegate = std::function<NavigationDecision(const QString& url)>;
    using UrlHandler = std::function<void(const QString& url)>;

    using QObject::QObject;

    // The view to embed in a screen; owned by the controller.
    virtual QWidget* widget() = 0;

    virtual void setJavaScriptEnabled(bool enabled) = 0;
    virtual void setBackgroundColor(const QColor& color) = 0;
    virtual void setUserAgent(const QString& userAgent) = 0;
    // Asked before every main-frame navigation and every new-window request; the adapter
    // carries out the decision.
    virtual void setNavigationDelegate(NavigationDelegate delegate) = 0;
    virtual void setPageFinishedHandler(UrlHandler handler) = 0;
    virtual void setWebResourceErrorHandler(UrlHandler handler) = 0;

    // Completes when the load request has been accepted, not when the page has loaded.
    virtual QCoro::Task<> loadRequest(QUrl url) = 0;
    // Runs `script` in the main frame and gives its result. Throws VarnoError(Script)
    // when the script cannot be run.
    virtual QCoro::Task<QVariant> runJavaScriptReturningResult(QString script) = 0;
    QCoro::Task<> runJavaScript(QString script);
    virtual QCoro::Task<> reload() = 0;
    virtual QString currentUrl() const = 0;

    // The facets, owned by the controller and gone with it.
    virtual WebScriptChannels& channels() = 0;
    virtual WebCookies& cookies() = 0;
    virtual WebDownloads& downloads() = 0;
    virtual WebPageTools& tools() = 0;
    virtual WebPermissions& permissions() = 0;
    virtual WebRenderProcess& renderProcess() = 0;
};
