// The adapters file of the system under test (Linux here) fills every slot of the
// platform registry that the client uses.

#include "platform/platform.h"
#include "platform/system_adapters.h"
#include "support/fake_tray.h"
#include "support/fake_window_manager.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(SystemAdaptersTest, EverySlotTheClientUsesIsFilled) {
    Platform platform; // a registry of its own: the process's stays as the other tests set it
    SystemAdapters adapters;
    adapters.install(platform);
    FakeWindowManager window;
    FakeTray trayIcon;
    adapters.installWindow(platform, &window, &trayIcon);

    // Every member by name, in order: a slot added to Platform stops this from compiling
    // until it is named here, and checked.
    auto& [credentials, preferences, connectivity, urlLauncher, caption, webViews, desktopNotifier,
           scheduledNotifier, installerRunner, windowManager, tray, processStarter, autostart,
           warmWebViews, exitProcess] = platform;
    const std::pair<const char*, bool> slots[] = {
        {"credentials", credentials != nullptr},
        {"preferences", preferences != nullptr},
        {"connectivity", connectivity != nullptr},
        {"urlLauncher", urlLauncher != nullptr},
        {"caption", caption != nullptr},
        {"webViews", bool(webViews)},
        {"desktopNotifier", desktopNotifier != nullptr},
        {"installerRunner", installerRunner != nullptr},
        {"windowManager", windowManager == &window},
        {"tray", tray == &trayIcon},
        {"processStarter", processStarter != nullptr},
        {"autostart", autostart != nullptr},
        {"warmWebViews", bool(warmWebViews)},
        {"exitProcess", bool(exitProcess)},
    };
    for (const auto& [name, filled] : slots)
        EXPECT_TRUE(filled) << name;
    // The one slot the desktop leaves empty: nothing shows a notification while the
    // client is not running, and the reminders know it.
    EXPECT_EQ(scheduledNotifier, nullptr);
}

} // namespace
