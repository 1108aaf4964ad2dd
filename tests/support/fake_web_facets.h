#pragma once

#include "platform/ui/web_cookies.h"
#include "platform/ui/web_downloads.h"
#include "platform/ui/web_page_tools.h"
#include "platform/ui/web_permissions.h"
#include "platform/ui/web_render_process.h"
#include "platform/ui/web_script_channels.h"
#include "platform/ui/webview_controller.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class FakeWebViewController;

// What one fake web view was asked to do, kept after the view itself is gone (a screen
// that leaves its route deletes its web view), plus the page's side of the exchange.
// The fake facets below record into it too; each also stands alone for a test that needs
// one facet only.
struct FakeWebView {
    struct Cookie {
        QString name, value;
        QUrl origin;
        QString path;
    };

    QString userDataFolder;
    QStringList calls; // the settings, in the order they were made
    QList<QUrl> loads;
    QString currentUrl; // the page shown: the last load or finished page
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
    std::function<WebPageTools::FindResult(const QString& text, bool backward)> findResult;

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

class FakeWebScriptChannels final : public WebScriptChannels {
    Q_OBJECT
public:
    explicit FakeWebScriptChannels(std::shared_ptr<FakeWebView> log = std::make_shared<FakeWebView>(),
                                   QObject* parent = nullptr);

    void addJavaScriptChannel(const QString& name, MessageHandler handler) override;

    // The page's side.
    void postMessage(const QString& channel, const QString& message) const;

private:
    std::shared_ptr<FakeWebView> m_log;
    QHash<QString, MessageHandler> m_handlers;
};

// Every answer arrives on a later turn of the event loop, as from a real web view.
class FakeWebCookies final : public WebCookies {
    Q_OBJECT
public:
    explicit FakeWebCookies(std::shared_ptr<FakeWebView> log = std::make_shared<FakeWebView>(),
                            QObject* parent = nullptr);

    FakeWebView& log() { return *m_log; }

    QCoro::Task<> clearCookies() override;
    QCoro::Task<> setCookie(QString name, QString value, QUrl origin, QString path) override;

private:
    std::shared_ptr<FakeWebView> m_log;
};

class FakeWebDownloads final : public WebDownloads {
    Q_OBJECT
public:
    explicit FakeWebDownloads(std::shared_ptr<FakeWebView> log = std::make_shared<FakeWebView>(),
                              QObject* parent = nullptr);

    void setDownloadDelegate(Delegate delegate) override { m_delegate = std::move(delegate); }

    // The page's side: the path given, empty when refused.
    QString offerDownload(const QString& suggestedName, bool clicked = true);

private:
    std::shared_ptr<FakeWebView> m_log;
    Delegate m_delegate;
};

class FakeWebPageTools final : public WebPageTools {
    Q_OBJECT
public:
    explicit FakeWebPageTools(std::shared_ptr<FakeWebView> log = std::make_shared<FakeWebView>(),
                              QObject* parent = nullptr);

    FakeWebView& log() { return *m_log; }

    void setZoomFactor(qreal factor) override { m_log->zoomFactor = factor; }
    QCoro::Task<FindResult> findText(QString text, bool backward) override;
    void printPage() override { ++m_log->prints; }
    void setSpellCheckLanguage(QString language) override { m_log->spellCheckLanguage = language; }

private:
    std::shared_ptr<FakeWebView> m_log;
};

class FakeWebPermissions final : public WebPermissions {
    Q_OBJECT
public:
    using WebPermissions::WebPermissions;

    void setPermissionDelegate(PermissionDelegate delegate) override { m_permissions = std::move(delegate); }
    void setNotificationHandler(NotificationHandler handler) override {
        m_notifications = std::move(handler);
    }

    // The page's side.
    bool askPermission(const QUrl& origin, PageFeature feature) const;
    bool notify(const PageNotice& notice) const; // true: shown

private:
    PermissionDelegate m_permissions;
    NotificationHandler m_notifications;
};

class FakeWebRenderProcess final : public WebRenderProcess {
    Q_OBJECT
public:
    explicit FakeWebRenderProcess(std::shared_ptr<FakeWebView> log = std::make_shared<FakeWebView>(),
                                  QObject* parent = nullptr);

    qint64 renderProcessId() const override { return m_log->renderProcess; }
    // Ends the page's process at once, as the real one does.
    bool terminateRenderProcess(qint64 processId) override;
    bool waitingForUser() const override { return m_log->waitingForUser; }

private:
    std::shared_ptr<FakeWebView> m_log;
};
