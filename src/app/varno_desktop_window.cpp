/*
 * Prepares the native main window at start-up through the platform's window manager, building its
 * options from the saved placement. Each window-system call runs under a timeout. Initialising and
 * readiness each catch their own failure, so the later steps still run. The styling, title,
 * caption, show and focus steps share one try block, so the first failure or timeout skips the
 * rest. Without a window manager nothing happens.
 */
#include "app/varno_desktop_window.h"

#include "app/window_placement.h"
#include "core/async.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "platform/platform.h"
#include "platform/window_manager.h"
#include "services/desktop_chrome_theme.h"

#include <QGuiApplication>
#include <QScreen>

#include <exception>

namespace {

WindowOptions windowOptions() {
    WindowOptions options;
    Preferences* preferences = Platform::instance().preferences;
    // Without preferences the default options stand, with no saved placement.
    if (!preferences)
        return options;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    // A placement that only has maximized set still opens the window maximised, with the default
    // rectangle.
    if (const auto placement = WindowPlacementStore::load(*preferences, screens, options.minimumSize)) {
        options.placement = placement->normal;
        options.maximized = placement->maximized;
    }
    return options;
}

} // namespace

QCoro::Task<> initVarnoDesktopWindow(bool shown) {
    using namespace DesktopWindowStart;
    WindowManager* window = Platform::instance().windowManager;
    if (!window)
        co_return;
    try {
        co_await async::withTimeout(window->ensureInitialized(), initializeTimeout);
    } catch (const std::exception&) {
        logIgnored(lcApp, "initialising the window");
    }
    try {
        co_await async::withTimeout(window->waitUntilReadyToShow(windowOptions()), readyTimeout);
    } catch (const std::exception&) {
        logIgnored(lcApp, "preparing the window");
    }
    // The first failure or silence ends the set-up; the window stays as far as it got.
    try {
        co_await async::withTimeout(window->setTitleBarStyle(true, false), operationTimeout);
        co_await async::withTimeout(window->setTitle(QStringLiteral("Varno")), operationTimeout);
        co_await async::withTimeout(DesktopChromeTheme::instance().syncNativeCaption(), operationTimeout);
        // A hidden start stops after the styling, so the window is prepared but neither shown nor
        // focused.
        if (!shown)
            co_return;
        co_await async::withTimeout(window->show(), operationTimeout);
        co_await async::withTimeout(window->focus(), operationTimeout);
    } catch (const std::exception&) {
        logIgnored(lcApp, "showing the window");
    }
}
