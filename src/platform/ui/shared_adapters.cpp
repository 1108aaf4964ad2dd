/*
 * Wires the Qt-backed adapters into a Platform. install points the platform's service slots at
 * this struct's own members and sets the exit, web view and warm-up functions, while installWindow
 * adds the window manager and tray on their own.
 */
#include "platform/ui/shared_adapters.h"

#include "platform/platform.h"
#include "platform/ui/webengine_controller.h"

#include <QCoreApplication>

// The platform keeps pointers to these members, so this object must outlive every use of them.
void SharedAdapters::install(Platform& platform) {
    platform.credentials = &credentials;
    platform.preferences = &preferences;
    platform.connectivity = &connectivity;
    platform.urlLauncher = &urlLauncher;
    platform.processStarter = &processStarter;
    // Exit goes through the event loop: QCoreApplication::exit makes the running exec return
    // `code`.
    platform.exitProcess = [](int code) {
        QCoreApplication::exit(code);
    };
    // Each call builds a new controller on the folder it is given.
    platform.webViews = [](const QString& userDataFolder) -> std::unique_ptr<WebViewController> {
        return std::make_unique<WebEngineController>(userDataFolder);
    };
    platform.warmWebViews = [](const QString& userDataFolder) {
        WebEngineController::warmUp(userDataFolder);
    };
    // No desktop shows a notification while the client is not running: the running
    // client shows the reminders.
    platform.scheduledNotifier = nullptr;
}

void SharedAdapters::installWindow(Platform& platform, WindowManager* windowManager, TrayIcon* tray) {
    platform.windowManager = windowManager;
    platform.tray = tray;
}
