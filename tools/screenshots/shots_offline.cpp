// The offline task list: an empty cache, a day with tasks, and a long pending list.

#include "shot_registry.h"

#include "core/json.h"
#include "screens/offline_tasks_screen.h"
#include "services/offline_cache.h"
#include "services/records.h"

namespace {

// Opens the cache afresh (each shot starts with no stored key) and fills it. With the
// in-memory stores nothing here waits, so the tasks finish before the screen reads them.
QWidget* offlineShot(const Json& tasks, const Json& settings) {
    OfflineCache::init();
    OfflineCache::clearAll();
    OfflineCache::cacheTasks(tasks);
    if (!settings.is_null())
        OfflineCache::cacheSettings(settings);
    return new OfflineTasksScreen;
}

Json dayOfTasks() {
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

Json longList() {
    Json tasks = Json::array();
    const char* projects[] = {"private", "travel", "website", "launch"};
    for (int i = 1; i <= 25; ++i)
        tasks.push_back({{"id", i},
                         {"title", "Backlog item " + std::to_string(i)},
                         {"status", i % 3 ? "todo" : "progress"},
                         {"durationMin", 15 * (i % 4 + 1)},
                         {"importance", i % 10},
                         {"projectId", projects[i % 4]}});
    return tasks;
}

const bool registered = [] {
    shots::registerShot(
        QStringLiteral("offline_empty"), [] { return offlineShot(Json::array(), nullptr); }, QSize(900, 700),
        300);
    shots::registerShot(
        QStringLiteral("offline_today"),
        [] {
            return offlineShot(dayOfTasks(),
                               Json{{"projects", Json::array({{{"id", "p-home"}, {"color", "#0EA5E9"}}})}});
        },
        QSize(900, 760), 300);
    shots::registerShot(
        QStringLiteral("offline_pending25"), [] { return offlineShot(longList(), nullptr); }, QSize(900, 900),
        300);
    return true;
}();

} // namespace
