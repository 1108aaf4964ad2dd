// Composition root: wires the real platform adapters and runs the start-up sequence.

#include "app/varno_app.h"
#include "core/logging.h"
#include "host/deep_link_host.h"
#include "host/desktop_menu_host.h"
#include "host/single_instance.h"
#include "host/window_chrome_host.h"
#include "platform/keychain_credential_store.h"
#include "platform/network_connectivity_monitor.h"
#include "platform/platform.h"
#include "platform/qprocess_starter.h"
#include "platform/settings_preferences.h"
#include "platform/ui/desktop_url_launcher.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/webengine_controller.h"
#include "platform/ui/varno_webview.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/desktop_chrome_theme.h"
#include "services/desktop_deep_link.h"
#include "services/desktop_locale_service.h"
#include "services/offline_cache.h"

#include <QApplication>
#include <QCoroTask>
#include <QWidget>

#include <exception>
#include <memory>

namespace {

struct Adapters {
    KeychainCredentialStore credentials;
    SettingsPreferences preferences;
    NetworkConnectivityMonitor connectivity;
    DesktopUrlLauncher urlLauncher;
    QProcessStarter processStarter;
};

// A start-up step that may fail on its own: the client goes on without that service.
template <typename Step> QCoro::Task<> tolerate(const char* name, Step step) {
    try {
        co_await step();
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "start-up step" << name << "failed:" << e.what();
    }
}

struct Running {
    QWidget window;
    // The native host's side of the window channels.
    WindowChromeHost chromeHost{&window, createCaptionAppearance()};
    DesktopMenuHost menuHost{&window};
    SingleInstance* instance = nullptr;
    // Later starts of the client, once links have somewhere to go.
    std::unique_ptr<DeepLinkHost> linkHost;
    std::unique_ptr<AuthService> session;
    std::unique_ptr<VarnoApp> root;
};

QCoro::Task<> startUp(Running* running, QStringList args) {
    // Window set-up.
    running->window.resize(1280, 820);
    running->window.setMinimumSize(400, 600);
    // The native caption starts in the chrome's initial state.
    running->chromeHost.install();
    co_await DesktopChromeTheme::instance().syncNativeCaption();
    running->window.show();
    running->window.activateWindow();

    // The interface language is fixed before anything shows text.
    co_await tolerate("language", [] { return DesktopLocaleService::init(); });

    // A link on the command line waits for the first screen that takes links.
    DesktopDeepLink::captureArgs(args);
    // From here on, links from later starts of the client reach the current screen.
    DesktopDeepLink::listenNative();
    running->linkHost = std::make_unique<DeepLinkHost>(&running->window, running->instance->server());

    // The first start after an installation never reuses an earlier installation's token.
    co_await tolerate("fresh-install flag", []() -> QCoro::Task<> {
        if (co_await DesktopLocaleService::consumeFreshInstallFlag())
            co_await ApiService::clearToken();
    });

    // The web view profile of the last sign-out goes before any web view exists.
    consumeWebViewWipeFlag();

    // Without the offline cache the client still signs in and shows the web application.
    co_await tolerate("offline cache", [] { return OfflineCache::init(); });

    // The session object starts signed out; the splash restores it.
    running->session = std::make_unique<AuthService>();
    running->root = std::make_unique<VarnoApp>(*running->session, &running->window);
    running->root->start();
    co_return;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varno"));
    QApplication::setOrganizationName(QStringLiteral("Varno"));

    // One client per user: a later start hands its arguments to the running one and ends,
    // before it touches the credential store or the cache boxes.
    SingleInstance instance;
    if (!instance.claim()) {
        SingleInstance::forwardAndQuit(app.arguments().mid(1));
        return app.exec();
    }

    Adapters adapters;
    Platform& platform = Platform::instance();
    platform.credentials = &adapters.credentials;
    platform.preferences = &adapters.preferences;
    platform.connectivity = &adapters.connectivity;
    platform.urlLauncher = &adapters.urlLauncher;
    platform.processStarter = &adapters.processStarter;
    setWebViewFactory([](const QString& userDataFolder) -> std::unique_ptr<WebViewController> {
        return std::make_unique<WebEngineController>(userDataFolder);
    });

    Running running;
    running.instance = &instance;
    startUp(&running, app.arguments().mid(1));
    return app.exec();
}
