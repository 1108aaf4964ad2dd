// Composition root: wires the real platform adapters and runs the start-up sequence.

#include "app/start_up.h"
#include "host/single_instance.h"
#include "platform/platform.h"
#include "platform/qt/keychain_credential_store.h"
#include "platform/qt/network_connectivity_monitor.h"
#include "platform/qt/qprocess_starter.h"
#ifndef Q_OS_WIN
#include "platform/linux/drawn_caption_appearance.h"
#include "platform/linux/freedesktop_notifier.h"
#include "platform/linux/unsupported_installer_runner.h"
#else
#include "platform/windows/dwm_caption_appearance.h"
#include "platform/windows/windows_installer_runner.h"
#endif
#include "platform/qt/settings_preferences.h"
#include "platform/qt/tray_message_notifier.h"
#include "platform/ui/desktop_url_launcher.h"
#include "platform/ui/webengine_accessibility.h"
#include "platform/ui/webengine_controller.h"
#include "platform/ui/webengine_rendering.h"
#include "services/auth_service.h"

#include <QApplication>
#include <QNetworkProxyFactory>

#include <memory>

namespace {

struct Adapters {
    KeychainCredentialStore credentials;
    SettingsPreferences preferences;
    NetworkConnectivityMonitor connectivity;
    DesktopUrlLauncher urlLauncher;
    QProcessStarter processStarter;
#ifndef Q_OS_WIN
    DrawnCaptionAppearance caption;
    FreedesktopNotifier notifier;
    UnsupportedInstallerRunner installer;
#else
    DwmCaptionAppearance caption;
    WindowsInstallerRunner installer;
#endif
};

} // namespace

int main(int argc, char* argv[]) {
    // Chosen before the application exists: drawing in software needs no shared OpenGL context.
    if (!webengine::prepareRendering())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    webengine::allowPageAccessibility();
    // Read before the platform plugin takes it out of the environment.
    const InstanceProtocol::Activation activation = SingleInstance::startActivation();
    QApplication app(argc, argv);
    webengine::applicationMade();
    QApplication::setApplicationName(QStringLiteral("Varno"));
    QApplication::setOrganizationName(QStringLiteral("Varno"));
    // The service client follows the system's proxy settings, as the web engine does.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // One client per user: a later start hands its arguments to the running one and ends,
    // before it touches the credential store or the cache boxes.
    SingleInstance instance;
    if (!instance.claim()) {
        SingleInstance::forwardAndQuit(app.arguments().mid(1), activation);
        return app.exec();
    }

    Adapters adapters;
    Platform& platform = Platform::instance();
    platform.credentials = &adapters.credentials;
    platform.preferences = &adapters.preferences;
    platform.connectivity = &adapters.connectivity;
    platform.urlLauncher = &adapters.urlLauncher;
    platform.processStarter = &adapters.processStarter;
#ifndef Q_OS_WIN
    platform.caption = &adapters.caption;
#endif
    platform.installerRunner = &adapters.installer;
    platform.exitProcess = [](int code) { QCoreApplication::exit(code); };
    platform.webViews = [](const QString& userDataFolder) -> std::unique_ptr<WebViewController> {
        return std::make_unique<WebEngineController>(userDataFolder);
    };
    platform.warmWebViews = [](const QString& userDataFolder) {
        WebEngineController::warmUp(userDataFolder);
    };

    // The saved session is asked for before the window is made.
    std::unique_ptr<AuthService> session = startup::beginSession();
    RunningClient client;
    client.session = std::move(session);
    platform.windowManager = &client.windowManager;
    platform.tray = &client.tray;
    // Desktop notifications: the session's notification server, or the tray's messages
    // where there is none (and on Windows, until toasts have their adapter).
    TrayMessageNotifier trayMessages(&client.tray);
#ifndef Q_OS_WIN
    FreedesktopNotifier* server = &adapters.notifier;
    FallbackNotifier notifier(
        server, [server]() -> QCoro::Task<bool> { return server->serverPresent(); }, &trayMessages);
    platform.desktopNotifier = &notifier;
#else
    platform.desktopNotifier = &trayMessages;
#endif
    client.instance = &instance;
    startup::run(&client, app.arguments().mid(1));
    return app.exec();
}
