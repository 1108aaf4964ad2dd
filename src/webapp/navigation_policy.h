#pragma once

#include "core/service_origin.h"
#include "platform/ui/webview_controller.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

// Where the web application's view may go: the URL classes and the decision the web
// view adapter carries out. Hosts are compared in lower case; a URL that does not parse
// belongs to no class. None of these fails.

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

// Hands `url` to the platform's URL launcher when it parses and can be opened, at most
// once a second.
QCoro::Task<> openExternalUrl(QString url);
