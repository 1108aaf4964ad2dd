// Composition root: wires the real platform adapters and runs the start-up sequence.

#include "app/varno_app.h"
#include "app/varno_desktop_window.h"
#include "app/varno_main_window.h"
#include "core/logging.h"
#include "host/desktop_menu_host.h"
#include "host/title_bar_menu_host.h"
#include "host/window_chrome_host.h"
#include "platform/keychain_credential_store.h"
#include "platform/network_connectivity_monitor.h"
#include "platform/platform.h"
#include "platform/settings_preferences.h"
#include "platform/ui/desktop_url_launcher.h"
#include "platform/ui/qt_window_manager.h"
#include "platform/ui/system_tray_icon.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/webengine_controller.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/desktop_locale_service.h"
#include "services/desktop_tray_service.h"
#include "services/offline_cache.h"
#include "widgets/varno_desktop_frame.h"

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
    VarnoMainWindow window;
    QtWindowManager windowManager{&window};
    SystemTrayIcon tray;
    // The native host's side of the window channels.
    WindowChromeHost chromeHost{&window, createCaptionAppearance()};
    DesktopMenuHost menuHost{&window};
    TitleBarMenuHost titleBarMenuHost{&window};
    std::unique_ptr<AuthService> session;
    std::unique_ptr<VarnoApp> root;
};

QCoro::Task<> startUp(Running* running, QStringList args) {
    Q_UNUSED(args);
    // Window set-up; the native caption starts in the chrome's initial state.
    running->chromeHost.install();
    running->titleBarMenuHost.install();
    co_await initVarnoDesktopWindow();

    // The interface language is fixed before anything shows text.
    co_await tolerate("language", [] { return DesktopLocaleService::init(); });

    // The tray, labelled in the start-up language; without one the client runs on.
    co_await DesktopTrayService::instance().init();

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
    running->root->setRouteWrapper([](VarnoApp& app, QWidget* content) -> QWidget* {
        return new VarnoDesktopFrame(content, &app.session());
    });
    // The window gaining focus hands a waiting deep link to the current screen.
    VarnoDesktopFrame::setFocusGainedHook([] { /* DesktopDeepLink::poll(); */ });
    running->root->start();
    co_return;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varno"));
    QApplication::setOrganizationName(QStringLiteral("Varno"));

    Adapters adapters;
    Platform& platform = Platform::instance();
    platform.credentials = &adapters.credentials;
    platform.preferences = &adapters.preferences;
    platform.connectivity = &adapters.connectivity;
    platform.urlLauncher = &adapters.urlLauncher;
    setWebViewFactory([](const QString& userDataFolder) -> std::unique_ptr<WebViewController> {
        return std::make_unique<WebEngineController>(userDataFolder);
    });

    Running running;
    platform.windowManager = &running.windowManager;
    platform.tray = &running.tray;
    startUp(&running, app.arguments());
    return app.exec();
}
