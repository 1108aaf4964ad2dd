#pragma once

#include "platform/webview_navigation.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

// The embedded web view as the home screen drives it. The real adapter is Qt WebEngine
// here (WebView2 on Windows); unit tests drive a fake.
class WebViewController : public QObject {
    Q_OBJECT
public:
    using NavigationDecision = ::NavigationDecision;
    using NavigationDelegate = std::function<NavigationDecision(const QString& url)>;
    using UrlHandler = std::function<void(const QString& url)>;
    using MessageHandler = std::function<void(const QString& message)>;

    using QObject::QObject;

    // The view to embed in a screen; owned by the controller.
    virtual QWidget* widget() = 0;

    virtual void setJavaScriptEnabled(bool enabled) = 0;
    virtual void setBackgroundColor(const QColor& color) = 0;
    // Messages the page posts with `<name>.postMessage(text)`.
    virtual void addJavaScriptChannel(const QString& name, MessageHandler handler) = 0;
    virtual void setUserAgent(const QString& userAgent) = 0;
    // Asked before every main-frame navigation and every new-window request.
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

    // Cookie store.
    virtual QCoro::Task<> clearCookies() = 0;
    // Sets a host-only cookie for `origin`'s host (sent to that host alone, never to its
    // subdomains), secure when `origin` is https. Throws VarnoError(Script) when the
    // cookie cannot be set.
    virtual QCoro::Task<> setCookie(QString name, QString value, QUrl origin, QString path) = 0;
};
