#pragma once

#include "platform/ui/webview_controller.h"

#include <QString>

#include <memory>

// The folder that holds every web view profile: <data folder>/WebView2.
QString webViewProfilesFolder();
// The profile folder for `profile`: that folder's <profile with only [a-zA-Z0-9_-] kept,
// or "app" when nothing is left>.
QString _windowsWebViewUserDataFolder(const QString& profile);
// A new controller on that folder (created first; a failure to create it is ignored),
// from the platform's web view factory; none when no factory is wired.
std::unique_ptr<WebViewController>
createVarnoWebViewController(const QString& profile = QStringLiteral("app"));
// Starts the web engine for that folder ahead of the first controller on it, through the
// platform's warm-up (nothing when none is wired). Loads nothing and touches no cookie.
void warmUpVarnoWebView(const QString& profile = QStringLiteral("app"));
