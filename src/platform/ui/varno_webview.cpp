// Creating web view controllers and their profile folders, and starting the engine early.

#include "platform/ui/varno_webview.h"

#include "core/paths.h"
#include "platform/platform.h"

#include <QDir>
#include <QRegularExpression>

QString webViewProfilesFolder() {
    return Paths::join(Paths::varnoDataDir(), QStringLiteral("WebView2"));
}

// Every character outside the set is removed. For example, "my profile!" becomes "myprofile", and
// "../" becomes empty and falls back to "app".
QString _windowsWebViewUserDataFolder(const QString& profile) {
    static const QRegularExpression outside(QStringLiteral("[^a-zA-Z0-9_-]"));
    QString name = profile;
    name.remove(outside);
    if (name.isEmpty())
        name = QStringLiteral("app");
    return Paths::join(webViewProfilesFolder(), name);
}

// The folder is created first in any case; the result is null when the platform has no web view
// factory.
std::unique_ptr<WebViewController> createVarnoWebViewController(const QString& profile) {
    const QString folder = _windowsWebViewUserDataFolder(profile);
    QDir().mkpath(folder); // the view still starts without it
    const Platform::WebViewFactory& factory = Platform::instance().webViews;
    return factory ? factory(folder) : nullptr;
}

void warmUpVarnoWebView(const QString& profile) {
    const Platform::WebViewWarmUp& warmUp = Platform::instance().warmWebViews;
    // Without a warm-up function nothing happens, and the folder is not created either.
    if (!warmUp)
        return;
    const QString folder = _windowsWebViewUserDataFolder(profile);
    QDir().mkpath(folder);
    warmUp(folder);
}
