#pragma once

#include "core/json.h"
#include "services/records.h"

#include <string>

namespace shots {

// A day as the offline copy holds it: tasks of today in every status, with times, a
// project of the settings' own colour, one task of another day and one unplanned.
inline Json dayOfTasks() {
    const std::string today = toStd(records::today());
    return Json::array({
        {{"id", 1},
         {"title", "Prepare the quarterly review deck"},
         {"status", "progress"},
         {"scheduledDate", today},
         {"startTime", "09:30"},
         {"durationMin", 90},
         {"importance", 8},
         {"projectId", "launch"}},
        {{"id", 2},
         {"title", "Call the venue about Friday"},
         {"status", "todo"},
         {"scheduledSlots", Json::array({{{"date", today}, {"start", "11:00"}}})},
         {"start_time", "11:00"},
         {"duration", 15},
         {"projectId", "travel"}},
        {{"id", 3},
         {"title", "Book train tickets"},
         {"status", "done"},
         {"scheduledDate", today},
         {"durationMin", 20},
         {"importance", 3},
         {"projectId", "p-home"}},
        {{"id", 4},
         {"title", "Dentist"},
         {"status", "cancelled"},
         {"scheduled_date", today},
         {"startTime", "16:45"},
         {"projectId", "private"}},
        {{"id", 5},
         {"title", "Draft the release notes for 2.4"},
         {"status", "todo"},
         {"scheduledDate", "2099-01-01"},
         {"durationMin", 45},
         {"importance", 6},
         {"projectId", "website"}},
        {{"id", 6}, {"title", "Review pull requests"}, {"status", "blocked"}, {"importance", 4}},
    });
}

} // namespace shots
