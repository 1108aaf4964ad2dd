#pragma once

class CredentialStore;
class Preferences;
class ConnectivityMonitor;
class UrlLauncher;
class WindowManager;
class TrayIcon;

// The platform facilities the services call, wired once by main() (tests wire fakes).
// The registry does not own them.
struct Platform {
    CredentialStore* credentials = nullptr;
    Preferences* preferences = nullptr;
    ConnectivityMonitor* connectivity = nullptr;
    UrlLauncher* urlLauncher = nullptr;
    WindowManager* windowManager = nullptr;
    TrayIcon* tray = nullptr;

    static Platform& instance();
};
