// Composition root: installs this system's platform adapters and runs the start-up sequence.

#include "app/start_up.h"
#include "host/single_instance.h"
#include "platform/platform.h"
#include "platform/system_adapters.h"
#include "platform/ui/webengine_accessibility.h"
#include "platform/ui/webengine_rendering.h"
#include "services/auth_service.h"

#include <QApplication>
#include <QNetworkProxyFactory>

#include <memory>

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

    SystemAdapters adapters;
    Platform& platform = Platform::instance();
    adapters.install(platform);

    // The saved session is asked for before the window is made.
    std::unique_ptr<AuthService> session = startup::beginSession();
    RunningClient client;
    client.session = std::move(session);
    adapters.installWindow(platform, &client.windowManager, &client.tray);
    client.instance = &instance;
    startup::run(&client, app.arguments().mid(1));
    return app.exec();
}
