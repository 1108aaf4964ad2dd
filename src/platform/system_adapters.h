#pragma once

#include <memory>

struct Platform;
class TrayIcon;
class WindowManager;

// The real adapters of the system the client is built for, filling every slot of the
// `Platform` registry. Each system defines this class in its own adapters file
// (platform/linux/linux_adapters.cpp, platform/windows/windows_adapters.cpp), and
// CMakeLists.txt compiles the one of the system it builds for. It owns what it installs.
class SystemAdapters {
public:
    SystemAdapters();
    ~SystemAdapters();
    SystemAdapters(const SystemAdapters&) = delete;
    SystemAdapters& operator=(const SystemAdapters&) = delete;

    // Every slot but the window's: the session and the cache start before the window exists.
    void install(Platform& platform);
    // The window's slots, and the notifications that fall back on its tray icon.
    void installWindow(Platform& platform, WindowManager* windowManager, TrayIcon* tray);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
