#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

// What the adapter does with a main-frame navigation or a new-window request, as the
// navigation delegate decided it.
enum class NavigationDecision { Navigate, Prevent };

// The embedded web view as the home screen drives it. The real adapter is Qt WebEngine
// here (WebView2 on Windows); unit tests drive a fake.
class WebViewController : public QObject {
    Q_OBJECT
public:
    using NavigationDecision = ::NavigationDecision;
    using NavigationDelegate = std::function<NavigationDecision(const QString& url)>;
    using UrlHandler = std::function<void(const QString& url)>;
    using MessageHandler = std::function<void(const QString& message)>;

    // Matches of a search in the page; `active` counts from 1, 0 when nothing matched.
    struct FindResult {
        int matches = 0;
        int active = 0;
    };
    // A file the page offers for download.
    struct DownloadOffer {
        QString suggestedName;
        QUrl url;
        bool userActivated = false; // a click or key press in the page led to it
    };
    // The full path to save an offered file to, or empty to refuse it.
    using DownloadDelegate = std::function<QString(const DownloadOffer& offer)>;
    // What a page may ask the user's permission for.
    enum class PageFeature { Notifications, Location, Microphone, Camera, ScreenCapture, PointerLock };
    // True grants `feature` to pages of `origin`.
    using PermissionDelegate = std::function<bool(const QUrl& origin, PageFeature feature)>;
    // A notification a page shows through the web Notifications API.
    struct PageNotice {
        QUrl origin;
        QString title;
        QString body;
    };
    // True when the notice was shown; the page is told it was shown only then.
    using NotificationHandler = std::function<bool(const PageNotice& notice)>;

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

    // Page zoom, 1.0 for 100 %; kept across the page's own navigations.
    virtual void setZoomFactor(qreal factor) = 0;
    // Highlights the next (or previous) match of `text`; an empty text clears the search.
    virtual QCoro::Task<FindResult> findText(QString text, bool backward) = 0;
    // Asks for a printer with the system's print dialog, then prints the page: the user's
    // own command. What the page asks for itself (window.print) the adapter allows only
    // for the service's own document after a click in it.
    virtual void printPage() = 0;
    // Spell-checks the page's text fields with the dictionary `language` ("en-US"); an
    // empty name, or one without an installed dictionary, turns spell-checking off.
    virtual void setSpellCheckLanguage(QString language) = 0;
    // Without a delegate every download is refused.
    virtual void setDownloadDelegate(DownloadDelegate delegate) = 0;
    // Without a delegate every permission request is refused.
    virtual void setPermissionDelegate(PermissionDelegate delegate) = 0;
    virtual void setNotificationHandler(NotificationHandler handler) = 0;
    // The id of the process rendering the page now; 0 when there is none.
    virtual qint64 renderProcessId() const = 0;
    // Ends the page's render process (one that stopped answering) when `processId` is
    // still the one rendering the page; renderProcessGone follows. False when there was
    // no such process to end.
    virtual bool terminateRenderProcess(qint64 processId) = 0;
    // True while the page waits on the user (a dialog it opened is shown): a page that
    // does not answer then is not stuck.
    virtual bool waitingForUser() const = 0;

Q_SIGNALS:
    // The process that renders the page crashed or was killed: the view shows nothing.
    void renderProcessGone();
    // A download the delegate placed has ended, saved at `path` or not.
    void downloadFinished(const QString& path, bool saved);
    // Ctrl+wheel over the page: a positive `steps` zooms in.
    void zoomWheel(int steps);
};
