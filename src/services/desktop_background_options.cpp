/*
 * Reads and writes the background choices as boolean preferences, and drives the system's start at
 * log-in through the Autostart port. Both ports come from Platform and may be absent: reads then
 * answer false and writes answer false. Setters emit changed() after a store or system change so
 * menus can redraw their check marks.
 */
#include "services/desktop_background_options.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "platform/autostart.h"
#include "platform/platform.h"
#include "platform/preferences.h"

#include <exception>

namespace {

// A key never stored reads as an invalid QVariant and so as false, which is why every choice
// starts off.
bool backgroundFlag(const char* key) {
    Preferences* preferences = Platform::instance().preferences;
    if (!preferences)
        return false;
    const QVariant value = preferences->value(QString::fromLatin1(key));
    return value.isValid() && value.toBool();
}

// False when the preferences store is missing or cannot be written.
bool storeBackgroundFlag(const char* key, bool on) {
    Preferences* preferences = Platform::instance().preferences;
    if (!preferences)
        return false;
    try {
        preferences->setValue(QString::fromLatin1(key), on);
        return true;
    } catch (const std::exception&) {
        logIgnored(lcApp, "keeping a background choice");
        return false;
    }
}

} // namespace

DesktopBackgroundOptions& DesktopBackgroundOptions::instance() {
    static DesktopBackgroundOptions options;
    return options;
}

bool DesktopBackgroundOptions::keepRunning() const {
    return backgroundFlag(keepRunningKey);
}

bool DesktopBackgroundOptions::startAtLoginAvailable() const {
    return Platform::instance().autostart != nullptr;
}

bool DesktopBackgroundOptions::startAtLogin() const {
    const Autostart* autostart = Platform::instance().autostart;
    return autostart && autostart->isEnabled();
}

// An unchanged value stores nothing and emits nothing, yet answers true.
bool DesktopBackgroundOptions::setKeepRunning(bool on) {
    if (on == keepRunning())
        return true;
    const bool stored = storeBackgroundFlag(keepRunningKey, on);
    if (stored)
        Q_EMIT changed();
    return stored;
}

bool DesktopBackgroundOptions::setStartAtLogin(bool on) {
    Autostart* autostart = Platform::instance().autostart;
    if (!autostart)
        return false;
    try {
        autostart->setEnabled(on);
    } catch (const std::exception&) {
        logIgnored(lcApp, "changing the start at log-in");
    }
    // Kept as the system now holds it, whatever happened.
    const bool now = autostart->isEnabled();
    storeBackgroundFlag(startAtLoginKey, now);
    // Emitted even when the system refused, so listeners redraw from the state the system now
    // holds.
    Q_EMIT changed();
    return now == on;
}

void DesktopBackgroundOptions::syncStartAtLogin() {
    const Autostart* autostart = Platform::instance().autostart;
    if (!autostart)
        return;
    const bool on = autostart->isEnabled();
    // Writes only on a mismatch. For example, if the user turned start at log-in off in the
    // desktop settings, the system says false, the kept flag says true, and false is stored.
    if (on != backgroundFlag(startAtLoginKey))
        storeBackgroundFlag(startAtLoginKey, on);
}

bool DesktopBackgroundOptions::noticeShown() const {
    return backgroundFlag(noticeShownKey);
}

void DesktopBackgroundOptions::setNoticeShown() {
    storeBackgroundFlag(noticeShownKey, true);
}
