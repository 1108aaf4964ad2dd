#pragma once

#include "app/background_window.h"
#include "app/varno_main_window.h"
#include "host/deep_link_host.h"
#include "host/desktop_menu_host.h"
#include "host/title_bar_menu_host.h"
#include "host/window_chrome_host.h"
#include "platform/ui/qt_window_manager.h"
#include "platform/ui/system_tray_icon.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>

class AuthService;
class SingleInstance;
class VarnoApp;

// What start-up builds and keeps for the life of the process: the window with its
// window-system and tray adapters, the native host's side of its channels, the session
// object and the application root.
struct RunningClient {
    VarnoMainWindow window;
    QtWindowManager windowManager{&window};
    SystemTrayIcon tray;
    // Closing hides the window while the user keeps Varno running.
    BackgroundWindow background{&window};
    WindowChromeHost chromeHost{&window};
    DesktopMenuHost menuHost{&window};
    TitleBarMenuHost titleBarMenuHost{&window};
    // This user's one client; later starts hand their links to it.
    SingleInstance* instance = nullptr;
    std::unique_ptr<DeepLinkHost> linkHost;
    std::unique_ptr<AuthService> session;
    std::unique_ptr<VarnoApp> root;

    RunningClient();
    ~RunningClient();
};

namespace startup {

// The start-up sequence, one step after the other, ending with the root showing its
// first route. `args` are the command-line arguments after the program's name; with
// Autostart::backgroundArgument among them (a start at log-in) the window stays hidden
// until the user opens Varno. Steps that may fail on their own are tolerated: the client
// goes on without that service.
QCoro::Task<> run(RunningClient* client, QStringList args);

// The session object, signed out, its restore already asked for: the credential store
// and the service answer while the window is made, and the splash waits for that
// restore. A fresh installation's token is deleted first, so then nothing is begun.
// `run` makes one when the client has none.
std::unique_ptr<AuthService> beginSession();

// A fresh installation never reuses an earlier installation's token. The marker goes
// only once the token is gone, so a failed deletion is tried again at the next start.
QCoro::Task<> forgetEarlierInstallation();

} // namespace startup
