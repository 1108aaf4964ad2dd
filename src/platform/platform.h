#pragma once

#include <QString>

#include <functional>
#include <memory>

class CaptionAppearance;
class ConnectivityMonitor;
class CredentialStore;
class Preferences;
class UrlLauncher;
class WebViewController;
class DesktopNotifier;
class ScheduledNotifier;
class InstallerRunner;
class WindowManager;
class TrayIcon;
class ProcessStarter;
class Autostart;

// The platform facilities the client calls, wired once by main() (tests wire fakes).
// The registry does not own them; a facility that is not wired is simply absent.
struct Platform {
    using WebViewFactory = std::function<std::unique_ptr<WebViewController>(const QString& userDataFolder)>;
    // Starts the web engine for a folder ahead of the first view on it.
    using WebViewWarmUp = std::function<void(const QString& userDataFolder)>;

    CredentialStore* credentials = nullptr;
    Preferences* preferences = nullptr;
    ConnectivityMonitor* connectivity = nullptr;
    UrlLauncher* urlLauncher = nullptr;
    CaptionAppearance* caption = nullptr;
    WebViewFactory webViews;
    DesktopNotifier* desktopNotifier = nullptr;
    // None on the desktop: there every scheduling request counts as refused.
    ScheduledNotifier* scheduledNotifier = nullptr;
    InstallerRunner* installerRunner = nullptr;
    WindowManager* windowManager = nullptr;
    TrayIcon* tray = nullptr;
    ProcessStarter* processStarter = nullptr;
    // The system's start at log-in; none where the client has none.
    Autostart* autostart = nullptr;
    WebViewWarmUp warmWebViews;
    // Ends the process's event loop with an exit code (QCoreApplication::exit).
    std::function<void(int code)> exitProcess;

    static Platform& instance();

    // The credential store, or a Store error when none is wired.
    static CredentialStore& credentialStore();
};
