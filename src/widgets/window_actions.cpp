#include "widgets/window_actions.h"

#include "platform/platform.h"
#include "platform/window_manager.h"
#include "services/app_commands.h"

#include <exception>
#include <functional>

namespace WindowActions {

namespace {

QCoro::Task<> run(std::function<QCoro::Task<>(WindowManager&)> operation) {
    WindowManager* window = Platform::instance().windowManager;
    if (!window)
        co_return;
    try {
        co_await operation(*window);
    } catch (const std::exception&) {
    }
}

} // namespace

QCoro::Task<> minimize() {
    return run([](WindowManager& w) { return w.minimize(); });
}

QCoro::Task<> toggleMaximized() {
    return run([](WindowManager& w) -> QCoro::Task<> {
        if (co_await w.isMaximized())
            co_await w.unmaximize();
        else
            co_await w.maximize();
    });
}

QCoro::Task<> leaveFullScreen() {
    return run([](WindowManager& w) { return w.setFullScreen(false); });
}

QCoro::Task<> toggleFullScreen() {
    return run(
        [](WindowManager& w) -> QCoro::Task<> {
            // Named before the next wait: GCC 12 mishandles an await inside an awaited call.
            const bool on = co_await w.isFullScreen();
            co_await w.setFullScreen(!on);
        });
}

QCoro::Task<> close() {
    return AppCommands::instance().closeWindow();
}

void startDragging() {
    if (WindowManager* window = Platform::instance().windowManager)
        window->startDragging();
}

} // namespace WindowActions
