#pragma once

#include "boxstore/box_cipher.h"
#include "core/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The encrypted offline copy of the user's tasks, calendar events and settings.
// Class-level operations over three boxes that stay open for the life of the process.
// Each box records the session that wrote it (ApiService::sessionFingerprint): it is
// read, shown and used for reminders only while that session is the current one, and a
// write for another session empties it first.
class OfflineCache {
public:
    OfflineCache() = delete;

    // Opens the boxes; throws when they cannot be opened. The reading and decrypting run off
    // the UI thread, so start-up need not wait for it.
    static QCoro::Task<> init();
    // Completes at once, or when the opening under way has ended (opened or failed).
    // Whatever reads or writes the cache after start-up waits for it first.
    static QCoro::Task<> whenReady();
    static bool isOpening();

    static QCoro::Task<> cacheTasks(Json tasks);
    static QCoro::Task<> cacheEvents(Json events);
    static QCoro::Task<> cacheSettings(Json settings);

    static Json getCachedTasks();                   // a list; empty when nothing is cached
    static Json getCachedEvents();                  // a list; empty when nothing is cached
    static std::optional<Json> getCachedSettings(); // none when nothing is cached
    static Json getTodayTasks();                    // cached tasks scheduled for today
    // The same lists without a copy: decoded once per stored text, never changed after,
    // and kept alive by the pointer while later writes replace them. UI thread only.
    static std::shared_ptr<const Json> cachedTasks();
    static std::shared_ptr<const Json> cachedEvents();
    static std::shared_ptr<const Json> todayTasks();
    // A sync has stored the tasks since the cache was last emptied (even an empty list).
    static bool hasOfflineCopy();

    // Refreshes the cache from the service; never fails.
    static QCoro::Task<> syncFromServer();
    // Empties the three boxes; failures reach the caller.
    static QCoro::Task<> clearAll();

    // Box and key names.
    static constexpr const char* keyName = "cache_box_key";
    static constexpr const char* tasksBox = "tasks_cache_v2";
    static constexpr const char* settingsBox = "settings_cache_v2";
    static constexpr const char* eventsBox = "events_cache_v2";

private:
    static QCoro::Task<> _open();
    // Opens the box; on failure deletes its files and opens it once more.
    static QCoro::Task<> _openEncrypted(QString name, BoxCipher cipher);
    // The 32 key bytes, made and stored on first use; throws when the stored key is unusable.
    static QCoro::Task<QByteArray> _cacheKey();
};
