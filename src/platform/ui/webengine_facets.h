#pragma once

#include "platform/ui/web_cookies.h"
#include "platform/ui/web_downloads.h"
#include "platform/ui/web_page_tools.h"
#include "platform/ui/web_permissions.h"
#include "platform/ui/web_render_process.h"
#include "platform/ui/web_script_channels.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QPrinter;
class QWebChannel;
class QWebEngineDownloadRequest;
class QWebEngineNotification;
class QWebEngineProfile;
class WebEnginePage;
class WebEngineView;

// The facets of the web view port on Qt WebEngine. Each works on the page, view and
// profile its controller made, and lives as the controller's child; each is in a file
// of its own (webengine_<facet>.cpp).

class WebEngineChannels final : public WebScriptChannels {
    Q_OBJECT
public:
    WebEngineChannels(WebEnginePage* page, QObject* parent);

    void addJavaScriptChannel(const QString& name, MessageHandler handler) override;

    // A message the page posted on channel `name`; dropped unless it is a text posted
    // while the main frame shows a page of the service.
    void deliverMessage(const QString& name, const QVariant& message) const;

private:
    WebEnginePage* m_page;
    QWebChannel* m_channel;
    QHash<QString, MessageHandler> m_handlers;
};

class WebEngineCookies final : public WebCookies {
    Q_OBJECT
public:
    WebEngineCookies(QWebEngineProfile* profile, QObject* parent);

    QCoro::Task<> clearCookies() override;
    QCoro::Task<> setCookie(QString name, QString value, QUrl origin, QString path) override;

private:
    QWebEngineProfile* m_profile;
};

class WebEngineDownloads final : public WebDownloads {
    Q_OBJECT
public:
    WebEngineDownloads(QWebEngineProfile* profile, WebEnginePage* page, WebEngineView* view, QObject* parent);

    void setDownloadDelegate(Delegate delegate) override;

private:
    void onDownloadRequested(QWebEngineDownloadRequest* request);
    bool fromServiceDocument(const QWebEngineDownloadRequest* request) const;

    WebEnginePage* m_page;
    QPointer<WebEngineView> m_view;
    Delegate m_delegate;
};

class WebEnginePageTools final : public WebPageTools {
    Q_OBJECT
public:
    WebEnginePageTools(QWebEngineProfile* profile, WebEnginePage* page, WebEngineView* view, QObject* parent);
    ~WebEnginePageTools() override;

    void setZoomFactor(qreal factor) override;
    QCoro::Task<FindResult> findText(QString text, bool backward) override;
    void printPage() override;
    void setSpellCheckLanguage(QString language) override;

    // While the print dialog is shown or the page prints.
    bool printing() const { return m_printer != nullptr; }

private:
    void onPrintRequested();
    void onLoadFinished();

    QWebEngineProfile* m_profile;
    WebEnginePage* m_page;
    QPointer<WebEngineView> m_view;
    qreal m_zoomFactor = 1.0;
    std::unique_ptr<QPrinter> m_printer; // while a print runs
};

class WebEnginePermissions final : public WebPermissions {
    Q_OBJECT
public:
    WebEnginePermissions(QWebEngineProfile* profile, WebEnginePage* page, QObject* parent);
    ~WebEnginePermissions() override;

    void setPermissionDelegate(PermissionDelegate delegate) override;
    void setNotificationHandler(NotificationHandler handler) override;

    // A notification of a page in `profile`, for the newest view on it with a handler.
    static void present(QWebEngineProfile* profile, std::unique_ptr<QWebEngineNotification> notification);

private:
    void onFeaturePermissionRequested(const QUrl& origin, int feature);

    QWebEngineProfile* m_profile;
    WebEnginePage* m_page;
    PermissionDelegate m_delegate;
    NotificationHandler m_notificationHandler;
};

class WebEngineRenderProcess final : public WebRenderProcess {
    Q_OBJECT
public:
    WebEngineRenderProcess(WebEnginePage* page, const WebEnginePageTools& tools, QObject* parent);

    qint64 renderProcessId() const override;
    bool terminateRenderProcess(qint64 processId) override;
    bool waitingForUser() const override;

private:
    WebEnginePage* m_page;
    const WebEnginePageTools& m_tools;
};
