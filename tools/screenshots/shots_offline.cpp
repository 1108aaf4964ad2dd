// The offline task list: an empty cache, a day with tasks, and a long pending list.

#include "shot_registry.h"
#include "shot_tasks.h"

#include "core/json.h"
#include "screens/offline_tasks_screen.h"
#include "services/offline_cache.h"

namespace {

// Opens the cache afresh (each shot starts with no stored key) and fills it, before the
// screen reads it.
QWidget* offlineShot(const Json& tasks, const Json& settings) {
    QCoro::waitFor(OfflineCache::init());
    QCoro::waitFor(OfflineCache::clearAll());
    QCoro::waitFor(OfflineCache::cacheTasks(tasks));
    if (!settings.is_null())
        QCoro::waitFor(OfflineCache::cacheSettings(settings));
    return new OfflineTasksScreen;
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
            return offlineShot(shots::dayOfTasks(),
                               Json{{"projects", Json::array({{{"id", "p-home"}, {"color", "#0EA5E9"}}})}});
        },
        QSize(900, 760), 300);
    shots::registerShot(
        QStringLiteral("offline_pending25"), [] { return offlineShot(longList(), nullptr); }, QSize(900, 900),
        300);
    return true;
}();

} // namespace
