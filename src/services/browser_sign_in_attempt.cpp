#include "services/browser_sign_in_attempt.h"

#include "core/clock.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "platform/platform.h"
#include "platform/preferences.h"

#include <QDateTime>

namespace {

const QString startedKey = QStringLiteral("desktop_oauth_attempt_started");

} // namespace

namespace BrowserSignInAttempt {

void begin() {
    Preferences* preferences = Platform::instance().preferences;
    if (!preferences)
        return;
    try {
        preferences->setValue(startedKey, Clock::now().toUTC().toString(Qt::ISODateWithMs));
    } catch (...) {
        // Without the record a code is refused: the user can start again.
        logIgnored(lcAuth, "recording the browser sign-in");
    }
}

void end() {
    Preferences* preferences = Platform::instance().preferences;
    if (!preferences)
        return;
    try {
        preferences->remove(startedKey);
    } catch (...) {
        // The record still ends by its age.
        logIgnored(lcAuth, "ending the browser sign-in");
    }
}

bool live() {
    const Preferences* preferences = Platform::instance().preferences;
    if (!preferences)
        return false;
    const QDateTime started = QDateTime::fromString(preferences->value(startedKey).toString(), Qt::ISODateWithMs);
    if (!started.isValid())
        return false;
    const qint64 age = started.msecsTo(Clock::now());
    return age >= 0 && age < std::chrono::milliseconds(lifetime).count();
}

} // namespace BrowserSignInAttempt
