// The adapters of the Windows build.

#include "platform/system_adapters.h"

#include "platform/platform.h"
#include "platform/qt/tray_message_notifier.h"
#include "platform/ui/shared_adapters.h"
#include "platform/windows/dwm_caption_appearance.h"
#include "platform/windows/run_key_autostart.h"
#include "platform/windows/windows_installer_runner.h"

struct SystemAdapters::Parts {
    SharedAdapters shared;
    DwmCaptionAppearance caption;
    WindowsInstallerRunner installer;
    RunKeyAutostart autostart;
    std::unique_ptr<TrayMessageNotifier> trayMessages;
};

SystemAdapters::SystemAdapters()
    : m_parts(std::make_unique<Parts>()) {}

SystemAdapters::~SystemAdapters() = default;

void SystemAdapters::install(Platform& platform) {
    m_parts->shared.install(platform);
    // The window's chrome colours reach the caption and border DWM draws.
    platform.caption = &m_parts->caption;
    platform.installerRunner = &m_parts->installer;
    platform.autostart = &m_parts->autostart;
}

void SystemAdapters::installWindow(Platform& platform, WindowManager* windowManager, TrayIcon* tray) {
    m_parts->shared.installWindow(platform, windowManager, tray);
    // Notifications as the tray icon's messages, until toasts have their adapter.
    m_parts->trayMessages = std::make_unique<TrayMessageNotifier>(tray);
    platform.desktopNotifier = m_parts->trayMessages.get();
}
