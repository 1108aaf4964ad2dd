/*
 * Counts events in a sliding window by keeping their times oldest first and dropping expired ones
 * on each take.
 */
#include "core/event_budget.h"

#include "core/clock.h"

EventBudget::EventBudget(int count, std::chrono::milliseconds window)
    : m_count(count)
    , m_window(window) {}

bool EventBudget::take() {
    const QDateTime now = Clock::now();
    // An entry later than now, left by a clock set back, is dropped too.
    while (!m_taken.isEmpty() && (m_taken.first().msecsTo(now) >= m_window.count() || m_taken.first() > now))
        m_taken.removeFirst();
    if (m_taken.size() >= m_count)
        return false;
    m_taken.append(now);
    return true;
}

void EventBudget::reset() {
    m_taken.clear();
}
