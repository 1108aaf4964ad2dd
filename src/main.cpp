// Composition root: wires the real platform adapters and runs the start-up sequence.

#include "app/start_up.h"
#include "platform/platform.h"
#include "platform/qt/keychain_credential_store.h"
#include "platform/qt/network_connectivity_monitor.h"
#ifndef Q_OS_WIN
#include "platform/linux/drawn_caption_appearance.h"
#endif
#include "platform/qt/settings_preferences.h"
#include "platform/ui/desktop_url_launcher.h"
#include "platform/ui/webengine_controller.h"
#include "platform/ui/webengine_rendering.h"

#include <QApplication>

#include <memory>

namespace {

struct Adapters {
    KeychainCredentialStore credentials;
    SettingsPreferences preferences;
    NetworkConnectivityMonitor connectivity;
    DesktopUrlLauncher urlLauncher;
#ifndef Q_OS_WIN
    DrawnCaptionAppearance caption;
#endif
};

} // namespace

int main(int argc, char* argv[]) {
    // Chosen before the application exists: drawing in software needs no shared OpenGL context.
    if (!webengine::prepareRendering())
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
#ifndef Q_OS_WIN
    platform.caption = &adapters.caption;
#endif
    platform.webViews = [](const QString& userDataFolder) -> std::unique_ptr<WebViewController> {
        return std::make_unique<WebEngineController>(userDataFolder);
    };
    platform.warmWebViews = [](const QString& userDataFolder) {
        WebEngineController::warmUp(userDataFolder);
    };

    RunningClient client;
    startup::run(&client, app.arguments());
    return app.exec();
}
