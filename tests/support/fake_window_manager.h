/*
 * FakeWindowManager routes every asynchronous operation through op. op appends the operation's
 * name to calls, then suspends forever if the name is in silent, or throws if it is in failing.
 * Maximize, unmaximize and full-screen changes go through change, which updates the flags via
 * report only after op returns. report emits one windowEvent for each flag that actually changed.
 * isMaximized and isFullScreen return the fields only after op, so a failing query throws instead
 * of answering. Tests call report directly to play the window system changing state on its own.
 */
#pragma once

#include "core/errors.h"
#include "platform/window_manager.h"
#include "support/await.h"

#include <QStringList>

// A window manager that records the operations asked of it. Any operation can be made
// to fail or to never answer; the state it reports is what the test sets or what the
// operations did.
class FakeWindowManager final : public WindowManager {
    Q_OBJECT
public:
    QStringList calls;
    QStringList failing; // operations that throw
    QStringList silent;  // operations that never complete
    bool maximized = false;
    bool fullScreen = false;
    bool minimized = false;
    // Holds the last options given to waitUntilReadyToShow; it is empty until that is first
    // called.
    std::optional<WindowOptions> options;
    int drags = 0;

    QCoro::Task<> ensureInitialized() override { return op(QStringLiteral("ensureInitialized")); }
    QCoro::Task<> waitUntilReadyToShow(WindowOptions o) override {
        options = o;
        return op(QStringLiteral("waitUntilReadyToShow"));
    }
    QCoro::Task<> setTitleBarStyle(bool, bool) override { return op(QStringLiteral("setTitleBarStyle")); }
    QCoro::Task<> setTitle(QString) override { return op(QStringLiteral("setTitle")); }
    // The flag changes before op, so it changes even when the operation is made to fail or never
    // answer. minimize works the same way.
    QCoro::Task<> show() override {
        minimized = false;
        return op(QStringLiteral("show"));
    }
    QCoro::Task<> focus() override { return op(QStringLiteral("focus")); }
    QCoro::Task<bool> isMaximized() override {
        co_await op(QStringLiteral("isMaximized"));
        co_return maximized;
    }
    QCoro::Task<bool> isFullScreen() override {
        co_await op(QStringLiteral("isFullScreen"));
        co_return fullScreen;
    }
    // Maximizing leaves fullScreen as it is: with fullScreen true, maximize reports (true, true)
    // and emits only Maximize.
    QCoro::Task<> maximize() override { return change(QStringLiteral("maximize"), true, fullScreen); }
    QCoro::Task<> unmaximize() override { return change(QStringLiteral("unmaximize"), false, fullScreen); }
    QCoro::Task<> minimize() override {
        minimized = true;
        return op(QStringLiteral("minimize"));
    }
    QCoro::Task<> setFullScreen(bool on) override {
        // setFullScreen(false) records "leaveFullScreen" and keeps the current maximized flag.
        return change(on ? QStringLiteral("enterFullScreen") : QStringLiteral("leaveFullScreen"), maximized,
                      on);
    }
    QCoro::Task<> close() override { return op(QStringLiteral("close")); }
    QCoro::Task<> destroy() override { return op(QStringLiteral("destroy")); }
    // Dragging is only counted; it is neither recorded in calls nor able to fail.
    void startDragging() override { ++drags; }

    // Only the operations a test cares about, in order.
    QStringList actions() const {
        // Queries are dropped, so calls of isMaximized, maximize and isFullScreen yield just
        // ["maximize"].
        QStringList out;
        for (const QString& c : calls)
            if (c != QStringLiteral("isMaximized") && c != QStringLiteral("isFullScreen"))
                out << c;
        return out;
    }

    // The window system changed the state on its own and says so.
    void report(bool nowMaximized, bool nowFullScreen) {
        const bool wasMax = maximized, wasFull = fullScreen;
        maximized = nowMaximized;
        fullScreen = nowFullScreen;
        // When both flags change, the maximize event is emitted before the full-screen one.
        if (nowMaximized != wasMax)
            Q_EMIT windowEvent(nowMaximized ? WindowEvent::Maximize : WindowEvent::Unmaximize);
        if (nowFullScreen != wasFull)
            Q_EMIT windowEvent(nowFullScreen ? WindowEvent::EnterFullScreen : WindowEvent::LeaveFullScreen);
    }

private:
    QCoro::Task<> op(QString name) {
        calls << name;
        // silent wins over failing: a name listed in both never answers and so never throws.
        if (silent.contains(name))
            co_await testing_support::NeverAnswered{};
        if (failing.contains(name))
            throw VarnoError(VarnoError::Kind::Channel, "window system refused " + name.toStdString());
    }
    QCoro::Task<> change(QString name, bool nowMaximized, bool nowFullScreen) {
        co_await op(name);
        report(nowMaximized, nowFullScreen);
    }
};
