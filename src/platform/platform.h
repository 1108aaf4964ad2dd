#pragma once

class CredentialStore;
class Preferences;
class ConnectivityMonitor;
class UrlLauncher;
class DesktopNotifier;
class ScheduledNotifier;

// The platform facilities the services call, wired once by main() (tests wire fakes).
// The registry does not own them.
struct Platform {
    CredentialStore* credentials = nullptr;
    Preferences* preferences = nullptr;
    ConnectivityMonitor* connectivity = nullptr;
    UrlLauncher* urlLauncher = nullptr;
    DesktopNotifier* desktopNotifier = nullptr;
    // None on the desktop: there every scheduling request counts as refused.
    ScheduledNotifier* scheduledNotifier = nullptr;

    static Platform& instance();
};
