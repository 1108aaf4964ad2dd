#pragma once

#include "core/event_budget.h"

#include <QPointer>
#include <QVariant>
#include <QWebEnginePage>

#include <chrono>

class QWebEngineNewWindowRequest;
class RequestWitness;
class WebEngineController;

// The page of one web view. It asks its controller about every main-frame navigation and
// every window it opens, answers the page's own dialogs without waiting, and notes who
// asked for each request. A page warmed ahead of its view gets its owner when a
// controller takes it over; until then it goes nowhere.
class WebEnginePage final : public QWebEnginePage {
    Q_OBJECT
public:
    static constexpr int maxPendingWindows = 4;
    static constexpr int dialogsPerLoad = 3;
    static constexpr auto dialogWindow = std::chrono::seconds(10);
    static constexpr int maxAlertLines = 20;
    static constexpr int maxAlertCharacters = 1000;

    // What an alert shows of the page's message: at most maxAlertLines lines and
    // maxAlertCharacters characters, a cut marked with an ellipsis, so that the dialog and
    // its button always fit the screen.
    static QString alertText(const QString& message);

    WebEnginePage(QWebEngineProfile* profile, WebEngineController* owner, QObject* parent);

    void setOwner(WebEngineController* owner);
    // True when the newest request seen for `url` came from the page's own document (or
    // from the client itself) while it showed a page of the service, not from a frame in it.
    bool requestedByServiceDocument(const QUrl& url) const;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    // The engine's own dialogs wait in a nested event loop, during which the window can
    // neither close nor quit. An alert is shown without waiting; a question the page
    // would have to wait for is answered "no", except the engine's "leave this page?",
    // which is answered "yes": a page never keeps the user in.
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }

private:
    void onNewWindowRequested(QWebEngineNewWindowRequest& request);

    QPointer<WebEngineController> m_owner;
    RequestWitness* m_witness;
    int m_pendingWindows = 0;
    EventBudget m_dialogs{dialogsPerLoad, dialogWindow};
    bool m_dialogsStopped = false; // for the rest of this page load
    QPointer<QWidget> m_alert;     // the alert shown
};

// The answer of one callback of the page (a script run, a search), or the page going
// away first.
class PageCallbackOutcome : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QVariant value;
Q_SIGNALS:
    void finished();
};
