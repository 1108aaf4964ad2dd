/*
 * Returns the time setNow pinned in a shared static, or the current local time.
 */
#include "core/clock.h"

std::optional<QDateTime>& Clock::fixedNow() {
    static std::optional<QDateTime> value;
    return value;
}

QDateTime Clock::now() { return fixedNow() ? *fixedNow() : QDateTime::currentDateTime(); }

void Clock::setNow(const QDateTime& fixed) { fixedNow() = fixed; }

void Clock::reset() { fixedNow().reset(); }
