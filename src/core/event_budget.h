#pragma once

#include <QDateTime>
#include <QList>

#include <chrono>

// At most `count` events within a sliding `window` of the clock's time: what a page may
// do on its own (dialogs, downloads, outside opens) before it is refused. A refused event
// does not count.
class EventBudget {
public:
    EventBudget(int count, std::chrono::milliseconds window);
    // True, and counted, while the budget allows one more now.
    bool take();
    void reset();

private:
    int m_count;
    std::chrono::milliseconds m_window;
    QList<QDateTime> m_taken; // oldest first
};
