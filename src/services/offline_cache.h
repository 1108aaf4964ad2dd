#pragma once

#include "core/json.h"

#include <QCoroTask>

#include <optional>

// The encrypted offline copy of the user's tasks, calendar events and settings.
// Class-level operations over three boxes that stay open for the life of the process.
class OfflineCache {
public:
    OfflineCache() = delete;

    // Opens the boxes; throws when they cannot be opened.
    static QCoro::Task<> init();

    static QCoro::Task<> cacheTasks(Json tasks);
    static QCoro::Task<> cacheEvents(Json events);
    static QCoro::Task<> cacheSettings(Json settings);

    static Json getCachedTasks();                   // a list; empty when nothing is cached
    static Json getCachedEvents();                  // a list; empty when nothing is cached
    static std::optional<Json> getCachedSettings(); // none when nothing is cached
    static Json getTodayTasks();                    // cached tasks scheduled for today

    // Refreshes the cache from the service; never fails.
    static QCoro::Task<> syncFromServer();
    // Empties the three boxes; failures reach the caller.
    static QCoro::Task<> clearAll();
};
