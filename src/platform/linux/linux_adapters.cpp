// The adapters of the Linux build.

#include "platform/system_adapters.h"

#include "platform/linux/drawn_caption_appearance.h"
#include "platform/linux/freedesktop_notifier.h"
#include "platform/linux/unsupported_installer_runner.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/platform.h"
#include "platform/qt/tray_message_notifier.h"
#include "platform/ui/shared_adapters.h"

// Every Linux adapter lives here, by value or owned pointer, as long as this SystemAdapters does,
// so the raw pointers handed to Platform stay valid that long. Members are destroyed in reverse
// order, so notifier goes before trayMessages and notificationServer, both of which it points to.
struct SystemAdapters::Parts {
    SharedAdapters shared;
    DrawnCaptionAppearance caption;
    UnsupportedInstallerRunner installer;
    XdgAutostart autostart;
    FreedesktopNotifier notificationServer;
    std::unique_ptr<TrayMessageNotifier> trayMessages;
    std::unique_ptr<FallbackNotifier> notifier;
};

SystemAdapters::SystemAdapters()
    : m_parts(std::make_unique<Parts>()) {}

SystemAdapters::~SystemAdapters() = default;

// Only the facilities that need no window are wired here; the notifier waits for installWindow
// because its fallback needs the tray.
void SystemAdapters::install(Platform& platform) {
    m_parts->shared.install(platform);
    platform.caption = &m_parts->caption;
    platform.installerRunner = &m_parts->installer;
    platform.autostart = &m_parts->autostart;
}

void SystemAdapters::installWindow(Platform& platform, WindowManager* windowManager, TrayIcon* tray) {
    m_parts->shared.installWindow(platform, windowManager, tray);
    // The session's notification server, or the tray's messages where there is none.
    m_parts->trayMessages = std::make_unique<TrayMessageNotifier>(tray);
    FreedesktopNotifier* server = &m_parts->notificationServer;
    // The probe captures the raw server pointer, which holds because notificationServer sits in
    // the same Parts and outlives notifier.
    m_parts->notifier = std::make_unique<FallbackNotifier>(
        server, [server]() -> QCoro::Task<bool> { return server->serverPresent(); },
        m_parts->trayMessages.get());
    // The registry gets the FallbackNotifier, never the freedesktop server directly.
    platform.desktopNotifier = m_parts->notifier.get();
}
