#pragma once

class CredentialStore;
class Preferences;
class ConnectivityMonitor;
class UrlLauncher;
class ProcessStarter;

// The platform facilities the services call, wired once by main() (tests wire fakes).
// The registry does not own them.
struct Platform {
    CredentialStore* credentials = nullptr;
    Preferences* preferences = nullptr;
    ConnectivityMonitor* connectivity = nullptr;
    UrlLauncher* urlLauncher = nullptr;
    ProcessStarter* processStarter = nullptr;

    static Platform& instance();
};
