#pragma once

#include <QObject>

// The user's two choices for reminders without the window: keep running when the
// window is closed, and start (hidden) when the user logs in. Both are off until the
// user turns them on, and both are kept in the preferences store; the start at log-in is
// carried out by the system (the Autostart port), whose own record wins when the user
// changed it in the desktop's settings.
class DesktopBackgroundOptions : public QObject {
    Q_OBJECT
public:
    static DesktopBackgroundOptions& instance();

    static constexpr const char* keepRunningKey = "desktop_keep_running";
    static constexpr const char* startAtLoginKey = "desktop_start_at_login";
    // The first hide into the background is told once per user.
    static constexpr const char* noticeShownKey = "desktop_background_notice_shown";

    bool keepRunning() const;
    // Only where the system has a start at log-in for the client.
    bool startAtLoginAvailable() const;
    bool startAtLogin() const;
    // Each answers whether the choice now holds; a store or system that cannot be
    // written leaves it as it was.
    bool setKeepRunning(bool on);
    bool setStartAtLogin(bool on);
    // At start-up: the kept choice follows what the system will do at the next log-in.
    void syncStartAtLogin();

    bool noticeShown() const;
    void setNoticeShown();

Q_SIGNALS:
    void changed();

private:
    DesktopBackgroundOptions() = default;
};
