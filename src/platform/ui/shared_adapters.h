#pragma once

#include "platform/qt/keychain_credential_store.h"
#include "platform/qt/network_connectivity_monitor.h"
#include "platform/qt/qprocess_starter.h"
#include "platform/qt/settings_preferences.h"
#include "platform/ui/desktop_url_launcher.h"

struct Platform;
class TrayIcon;
class WindowManager;

// The adapters Qt serves on every system, for the systems' adapters files to install:
// the credential store, the preferences, the connectivity monitor, the URL launcher,
// process start and end, the web engine's views, and the window's own.
struct SharedAdapters {
    KeychainCredentialStore credentials;
    SettingsPreferences preferences;
    NetworkConnectivityMonitor connectivity;
    DesktopUrlLauncher urlLauncher;
    QProcessStarter processStarter;

    void install(Platform& platform);
    void installWindow(Platform& platform, WindowManager* windowManager, TrayIcon* tray);
};
