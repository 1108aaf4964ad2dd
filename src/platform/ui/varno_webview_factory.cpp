// Creating web view controllers and their profile folders.

#include "platform/ui/varno_webview.h"

#include "core/paths.h"
#include "platform/ui/webengine_controller.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// A function-local static, so it exists from first use; it stays empty until setWebViewFactory
// stores one.
WebViewFactory& installedFactory() {
    static WebViewFactory factory;
    return factory;
}

} // namespace

// Replaces any earlier factory; storing an empty one returns to building WebEngineController
// directly.
void setWebViewFactory(WebViewFactory factory) {
    installedFactory() = std::move(factory);
}

// Same naming as in varno_webview.cpp: for example, "a.b" gives <data folder>/WebView2/ab.
QString _windowsWebViewUserDataFolder(const QString& profile) {
    static const QRegularExpression outside(QStringLiteral("[^a-zA-Z0-9_-]"));
    QString name = profile;
    name.remove(outside);
    if (name.isEmpty())
        name = QStringLiteral("app");
    return Paths::join(Paths::join(Paths::varnoDataDir(), QStringLiteral("WebView2")), name);
}

std::unique_ptr<WebViewController> createVarnoWebViewController(const QString& profile) {
    const QString folder = _windowsWebViewUserDataFolder(profile);
    QDir().mkpath(folder); // the view still starts without it
    // An installed factory takes precedence; otherwise a WebEngineController is built on the
    // folder.
    if (const WebViewFactory& factory = installedFactory())
        return factory(folder);
    return std::make_unique<WebEngineController>(folder);
}
