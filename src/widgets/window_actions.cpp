#include "widgets/window_actions.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "platform/platform.h"
#include "platform/window_manager.h"
#include "services/app_commands.h"

#include <functional>

namespace WindowActions {

namespace {

// A window system that refuses an operation leaves the window as it was; the refusal is
// logged and the title bar carries on.
QCoro::Task<> run(const char* what, std::function<QCoro::Task<>(WindowManager&)> operation) {
    WindowManager* window = Platform::instance().windowManager;
    if (!window)
        co_return;
    QCoro::Task<> task = operation(*window);
    co_await ignoreFailure(std::move(task), lcApp, what);
}

} // namespace

QCoro::Task<> minimize() {
    return run("minimise", [](WindowManager& w) { return w.minimize(); });
}

QCoro::Task<> toggleMaximized() {
    return run("maximise or restore", [](WindowManager& w) -> QCoro::Task<> {
        if (co_await w.isMaximized())
            co_await w.unmaximize();
        else
            co_await w.maximize();
    });
}

QCoro::Task<> leaveFullScreen() {
    return run("leave full screen", [](WindowManager& w) { return w.setFullScreen(false); });
}

QCoro::Task<> toggleFullScreen() {
    return run("full screen", [](WindowManager& w) -> QCoro::Task<> {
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
