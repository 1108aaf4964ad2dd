#pragma once

#include "platform/ui/webview_controller.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// The profile folder for `profile`: <data folder>/WebView2/<profile with only
// [a-zA-Z0-9_-] kept, or "app" when nothing is left>.
QString _windowsWebViewUserDataFolder(const QString& profile);
// A new controller on that folder (created first; a failure to create it is ignored),
// from the platform's web view factory; none when no factory is wired.
std::unique_ptr<WebViewController>
createVarnoWebViewController(const QString& profile = QStringLiteral("app"));
// Starts the web engine for that folder ahead of the first controller on it, through the
// platform's warm-up (nothing when none is wired). Loads nothing and touches no cookie.
void warmUpVarnoWebView(const QString& profile = QStringLiteral("app"));

// Clears the cookies and sets "qv_session" for the service host; false when the token
// is empty or the cookie could not be set.
QCoro::Task<bool> setVarnoSessionCookie(WebViewController& controller, QString token);
// Clears the cookies and leaves the wipe marker for the next start.
QCoro::Task<> clearVarnoWebViewSession(WebViewController* controller);
// At start-up: removes the web view's stored profile when a wipe was asked for.
void consumeWebViewWipeFlag();
