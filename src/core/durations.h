#pragma once

#include <chrono>

// A time the client waits for or waits out: a time-out, a delay, an interval, an
// animation. Read where it is used, it is its value times the scale, which is 1 except in
// tests that shorten every wait at once (`Duration::Scale`).
class Duration {
public:
    constexpr explicit Duration(std::chrono::milliseconds value)
        : m_value(value) {}

    // As the client uses it now; never below 1 ms when the value is not zero.
    std::chrono::milliseconds get() const;
    operator std::chrono::milliseconds() const { return get(); }
    int ms() const { return int(get().count()); }
    // As written below, whatever the scale.
    constexpr std::chrono::milliseconds value() const { return m_value; }

    friend bool operator==(const Duration& a, std::chrono::milliseconds b) { return a.get() == b; }

    // Every duration times `factor` while it lives (tests; 0.01 makes 30 s 300 ms).
    class Scale {
    public:
        explicit Scale(double factor);
        ~Scale();
        Scale(const Scale&) = delete;
        Scale& operator=(const Scale&) = delete;

    private:
        double m_previous;
    };

private:
    std::chrono::milliseconds m_value;
};

// Every duration of the client, by what it bounds. A class keeps its own name for one it
// uses (`static constexpr Duration checkTimeout = durations::updateCheck;`), so moving a
// new one here is one line in each place.
namespace durations {
using namespace std::chrono_literals;

// The service's endpoints.
inline constexpr Duration signIn{30s};         // password, code and provider sign-in
inline constexpr Duration codeExchange{12s};   // the browser sign-in's one-time code
inline constexpr Duration tasks{15s};
inline constexpr Duration events{15s};
inline constexpr Duration access{10s};
inline constexpr Duration profile{10s};
inline constexpr Duration signOut{10s};
inline constexpr Duration theme{3s};           // the user's colour theme, at start

// Sessions.
inline constexpr Duration firstRestoreRetry{5s}; // doubled after each failure...
inline constexpr Duration lastRestoreRetry{2min}; // ...up to this
inline constexpr Duration browserSignInPoll{2s};  // links the browser sign-in missed

// Updates.
inline constexpr Duration updateCheck{8s};
inline constexpr Duration installerFirstByte{90s};
inline constexpr Duration installerPause{30s};

// Reminders and the desktop.
inline constexpr Duration reminderTick{45s};
inline constexpr Duration notificationCall{10s}; // a call to the notification server
inline constexpr Duration trayDestroy{2s};
inline constexpr Duration browserOpener{15s};    // the platform's opener program
inline constexpr Duration deepLinkRead{5s};      // a later start's whole message
inline constexpr Duration forwardToRunning{30s}; // a later start, until the running client takes it

// The window system, at start.
inline constexpr Duration windowInitialize{5s};
inline constexpr Duration windowReady{8s};
inline constexpr Duration windowOperation{5s};
inline constexpr Duration placementSettle{400ms}; // a move or resize, before it is saved

// The web application.
inline constexpr Duration bootFallback{3s};      // the page's own boot signal, before the view shows anyway
inline constexpr Duration startWatchdog{16s};    // the home screen's start, before it offers the offline list
inline constexpr Duration renderHeartbeat{10s};
inline constexpr Duration renderAnswer{30s};     // a heartbeat's answer, before the page counts as hung
inline constexpr Duration downloadBarShown{12s};

// Motion.
inline constexpr Duration splashPause{700ms};
inline constexpr Duration loginEntry{900ms};
inline constexpr Duration captionHoverFade{90ms};
inline constexpr Duration menuHoverFade{80ms};
inline constexpr Duration tooltipDelay{500ms};
} // namespace durations
