#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

// URL classes of the web view's navigation policy. Hosts are compared in lower case; a
// URL that does not parse belongs to no class. None of these fails.

enum class NavigationDecision { Navigate, Prevent };

enum class ServiceHostForms { WithWww, HostOnly };

// The one test of "a page of the service": the configured origin's scheme and port, and
// its host (or, with WithWww, that host's www. form). Another port, plain http on an https
// service or a host with a trailing dot is somewhere else.
bool isServiceOrigin(const QUrl& uri, ServiceHostForms forms = ServiceHostForms::WithWww);
// The service origin and its www. form as a page's location.origin spells them.
QStringList serviceOriginTexts();

bool isBlockedWebViewScheme(const QString& url);
bool isVarnoOriginUrl(const QString& url);
bool isVarnoAppOrApiUrl(const QString& url);
// A sign-in provider's page: https on the default port, on one of the providers' hosts.
bool isAllowedOAuthUrl(const QString& url);
bool isPaymentCheckoutUrl(const QString& url);
bool _hostIs(const QUrl& uri, const QString& host);
bool _hostEndsWith(const QUrl& uri, const QString& suffix);
// The service host's home page and marketing pages (the www. form does not count).
bool isMarketingLandingUrl(const QString& url);

// The decision table for one main-frame navigation or new-window request. Side effects
// go through the two callbacks and are not awaited: `loadApp` loads the application
// instead of a marketing page, `openExternal` hands a URL to the user's browser.
NavigationDecision decideNavigation(const QString& url, const std::function<void()>& loadApp,
                                    const std::function<void(const QString&)>& openExternal);

// At most `count` events within a sliding `window` of the clock's time: what a page may
// do on its own (dialogs, downloads, outside opens) before it is refused. A refused event
// does not count.
class EventBudget {
public:
    EventBudget(int count, std::chrono::milliseconds window);
    // True, and counted, while the budget allows one more now.
    bool take();
    void reset();

private:
    int m_count;
    std::chrono::milliseconds m_window;
    QList<QDateTime> m_taken; // oldest first
};

// Hands `url` to the platform's URL launcher when it parses and can be opened, at most
// once a second.
QCoro::Task<> openExternalUrl(QString url);
