// The client's durations as data: each one's value, and how a test shortens them all.

#include "core/durations.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(Durations, EachHasItsValue) {
    struct Case {
        const char* name;
        // Held by reference, so each case reads the shared duration object, whose scaled value
        // depends on the Scale alive at the time.
        const Duration& duration;
        std::chrono::milliseconds value;
    };
    const Case cases[] = {
        {"sign-in", durations::signIn, 30s},
        {"code exchange", durations::codeExchange, 12s},
        {"tasks", durations::tasks, 15s},
        {"events", durations::events, 15s},
        {"access", durations::access, 10s},
        {"profile", durations::profile, 10s},
        {"sign-out", durations::signOut, 10s},
        {"theme", durations::theme, 3s},
        {"first restore retry", durations::firstRestoreRetry, 5s},
        {"last restore retry", durations::lastRestoreRetry, 2min},
        {"browser sign-in poll", durations::browserSignInPoll, 2s},
        {"update check", durations::updateCheck, 8s},
        {"installer's first byte", durations::installerFirstByte, 90s},
        {"installer pause", durations::installerPause, 30s},
        {"reminder tick", durations::reminderTick, 45s},
        {"notification call", durations::notificationCall, 10s},
        {"tray destroy", durations::trayDestroy, 2s},
        {"browser opener", durations::browserOpener, 15s},
        {"deep link read", durations::deepLinkRead, 5s},
        {"forward to the running client", durations::forwardToRunning, 30s},
        {"window initialize", durations::windowInitialize, 5s},
        {"window ready", durations::windowReady, 8s},
        {"window operation", durations::windowOperation, 5s},
        {"placement settle", durations::placementSettle, 400ms},
        {"boot fallback", durations::bootFallback, 3s},
        {"start watchdog", durations::startWatchdog, 16s},
        {"render heartbeat", durations::renderHeartbeat, 10s},
        {"render answer", durations::renderAnswer, 30s},
        {"download bar shown", durations::downloadBarShown, 12s},
        {"splash pause", durations::splashPause, 700ms},
        {"login entry", durations::loginEntry, 900ms},
        {"caption hover fade", durations::captionHoverFade, 90ms},
        {"menu hover fade", durations::menuHoverFade, 80ms},
        {"tooltip delay", durations::tooltipDelay, 500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.duration.value(), c.value);
        // With no Scale in effect, `get()` equals the unscaled `value()`.
        EXPECT_EQ(c.duration.get(), c.value); // unscaled unless a test says so
    }
}

TEST(Durations, AScaleShortensEveryOneWhileItLivesAndNeverToNothing) {
    {
        // While this Scale lives, each `get()` multiplies by 0.01: the 30 s sign-in becomes 300
        // ms.
        const Duration::Scale quick(0.01);
        EXPECT_EQ(durations::signIn.get(), 300ms);
        EXPECT_EQ(std::chrono::milliseconds(durations::access), 100ms); // as callers read it
        EXPECT_EQ(durations::captionHoverFade.ms(), 1);                  // 0.9 ms rounds to 1
        EXPECT_EQ(durations::signIn.value(), 30s);
        {
            const Duration::Scale slower(2);
            // A nested Scale replaces the outer one rather than multiplying with it: 30 s times 2
            // gives 60 s, not 600 ms. When it goes out of scope, the outer 0.01 applies again.
            EXPECT_EQ(durations::signIn.get(), 60s);
        }
        EXPECT_EQ(durations::signIn.get(), 300ms);
        const Duration::Scale tiny(1e-9);
        // 400 ms times 1e-9 is far below a millisecond, yet a nonzero duration is floored at 1 ms;
        // a zero duration stays 0.
        EXPECT_EQ(durations::placementSettle.get(), 1ms);
        EXPECT_EQ(Duration(0ms).get(), 0ms);
    }
    // Once every Scale has left scope, `get()` gives the unscaled 30 s again.
    EXPECT_EQ(durations::signIn.get(), 30s);
}

} // namespace
