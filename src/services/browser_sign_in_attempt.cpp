/*
 * Keeps one process-wide attempt record. begin() raises its id and stamps the start time, end()
 * clears the stamp, and state() measures the stamp's age against `lifetime` to answer None, Live
 * or Expired.
 */
#include "services/browser_sign_in_attempt.h"

#include "core/clock.h"

#include <QDateTime>

namespace {

struct Attempt {
    BrowserSignInAttempt::Id id = 0;
    QDateTime started; // invalid once ended
};

Attempt& current() {
    static Attempt attempt;
    return attempt;
}

} // namespace

namespace BrowserSignInAttempt {

Id begin() {
    Attempt& attempt = current();
    ++attempt.id;
    attempt.started = Clock::now();
    return attempt.id;
}

void end() {
    current().started = QDateTime();
}

// A stale id leaves a newer attempt running. For example, begin() returns 3, a second begin()
// returns 4, and end(3) then does nothing.
void end(Id id) {
    if (current().id == id)
        end();
}

State state() {
    const Attempt& attempt = current();
    if (!attempt.started.isValid())
        return State::None;
    const qint64 age = attempt.started.msecsTo(Clock::now());
    // A clock set back is no proof of a recent start.
    if (age < 0 || age >= std::chrono::milliseconds(lifetime).count())
        return State::Expired;
    return State::Live;
}

bool live() {
    return state() == State::Live;
}

} // namespace BrowserSignInAttempt
