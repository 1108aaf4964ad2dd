// The offline cache against a local service: opening with its key, syncing, what a
// failing request keeps, clearing, and today's tasks.

#include "boxstore/box.h"
#include "boxstore/box_store.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "services/api_service.h"
#include "services/offline_cache.h"
#include "services/records.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/lock_holder.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <openssl/sha.h>
#include <zlib.h>

using namespace testing_support;
using Response = TestHttpServer::Response;

namespace {

// The cache folder follows the home folder; each test gets its own.
struct HomeOverride : EnvOverride {
    explicit HomeOverride(const QString& home)
        : EnvOverride("HOME", home) {}
};

const Json sampleTasks = Json::parse(R"([
  {"id": 1, "title": "Write report", "status": "todo", "scheduledDate": "2026-03-01", "zeta": 1, "alpha": 2},
  {"id": "t2", "title": "Old", "status": "done", "scheduled_date": "2026-02-28"}
])");
const Json sampleSettings =
    Json::parse(R"({"projects": [{"id": "p1", "color": "#10B981"}], "uiPreferences": {"theme": "dark"}})");
const Json sampleEvents =
    Json::parse(R"([{"id": 9, "title": "Stand-up", "start_datetime": "2026-03-01T10:00:00Z"}])");

class OfflineCacheTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    HomeOverride homeOverride{home.path()};
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};

    void SetUp() override {
        Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 5, 120)));
        platform.credentials.values["jwt_token"] = "tok";
    }
    void TearDown() override { Clock::reset(); }

    void serve(const Json& tasks, const Json& events) {
        server.on("GET", "/api/tasks", Response::json(200, tasks));
        server.on("GET", "/api/gcal/events", Response::json(200, events));
    }
    void syncWith(const Json& tasks, const Json& events) {
        serve(tasks, events);
        await(OfflineCache::syncFromServer());
    }
    std::optional<QString> stored(const char* box, const char* key) {
        return BoxStore::instance().box(QString::fromLatin1(box))->value(QString::fromLatin1(key));
    }
    QString boxFile(const QString& name) const { return Box::dataPath(Paths::cacheBoxDir(), name); }
};

TEST_F(OfflineCacheTest, FirstStartMakesAKeyOpensEmptyBoxesAndRemovesOldOnes) {
    QDir().mkpath(Paths::cacheBoxDir());
    for (const QString& old : {QStringLiteral("tasks_cache.vbox"), QStringLiteral("settings_cache.vbox"),
                               QStringLiteral("settings_cache.lock"), QStringLiteral("events_cache.vboxc")}) {
        QFile f(Paths::join(Paths::cacheBoxDir(), old));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old unencrypted content");
    }

    await(OfflineCache::init());

    const QString key = platform.credentials.values.at("cache_box_key");
    EXPECT_EQ(key.size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 32);
    for (const char* name : {"tasks_cache_v2", "settings_cache_v2", "events_cache_v2"})
        EXPECT_TRUE(QFile::exists(boxFile(QString::fromLatin1(name)))) << name;
    EXPECT_EQ(QDir(Paths::cacheBoxDir()).entryList({QStringLiteral("*_cache.*")}, QDir::Files),
              QStringList());
    EXPECT_EQ(OfflineCache::getCachedTasks(), Json::array());
    EXPECT_EQ(OfflineCache::getCachedEvents(), Json::array());
    EXPECT_FALSE(OfflineCache::getCachedSettings().has_value());

    // The next start reuses the key.
    await(OfflineCache::init());
    EXPECT_EQ(platform.credentials.values.at("cache_box_key"), key);
    EXPECT_EQ(platform.credentials.writes, 1);
}

TEST_F(OfflineCacheTest, SyncStoresRecordsAsReceivedWithTimestampsAndTheEventWindow) {
    await(OfflineCache::init());
    syncWith({{"tasks", sampleTasks}, {"settings", sampleSettings}}, {{"events", sampleEvents}});

    EXPECT_EQ(OfflineCache::getCachedTasks(), sampleTasks);
    EXPECT_EQ(OfflineCache::getCachedTasks().dump(), sampleTasks.dump()); // key order too
    EXPECT_EQ(OfflineCache::getCachedEvents(), sampleEvents);
    EXPECT_EQ(OfflineCache::getCachedSettings(), sampleSettings);
    EXPECT_EQ(stored("tasks_cache_v2", "all_tasks"), fromStd(sampleTasks.dump()));
    EXPECT_EQ(stored("tasks_cache_v2", "cached_at"), QStringLiteral("2026-03-01T09:30:05.120"));
    EXPECT_EQ(stored("events_cache_v2", "events_cached_at"), QStringLiteral("2026-03-01T09:30:05.120"));

    ASSERT_EQ(server.count("/api/gcal/events"), 1);
    const QUrlQuery query(QString::fromLatin1(server.requestsTo("/api/gcal/events").first().query()));
    const QDateTime now = Clock::now();
    EXPECT_EQ(query.queryItemValue("from", QUrl::FullyDecoded), records::timestamp(now.addSecs(-604800)));
    EXPECT_EQ(query.queryItemValue("to", QUrl::FullyDecoded), records::timestamp(now.addSecs(2592000)));

    // Everything survives a restart.
    await(OfflineCache::init());
    EXPECT_EQ(OfflineCache::getCachedTasks(), sampleTasks);
    EXPECT_EQ(OfflineCache::getCachedSettings(), sampleSettings);
}

TEST_F(OfflineCacheTest, WhatAFailingOrPartialAnswerKeeps) {
    const Json newTasks = Json::parse(R"([{"id": 3, "title": "New"}])");
    const Json newEvents = Json::parse(R"([{"id": 10, "title": "Review"}])");
    struct Case {
        const char* what;
        Response tasks;
        Response events;
        Json expectTasks;
        std::optional<Json> expectSettings;
        Json expectEvents;
        bool eventsAsked;
    };
    const Case cases[] = {
        {"tasks endpoint fails", Response::json(500, {{"error", "boom"}}),
         Response::json(200, {{"events", newEvents}}), sampleTasks, sampleSettings, newEvents, true},
        {"events endpoint fails", Response::json(200, {{"tasks", newTasks}, {"settings", Json::object()}}),
         Response::json(502, {{"error", "down"}}), newTasks, Json::object(), sampleEvents, true},
        {"events answer is not JSON", Response::json(200, {{"tasks", newTasks}}),
         Response::raw(200, "text/html", "<html>"), newTasks, sampleSettings, sampleEvents, true},
        {"answer without settings", Response::json(200, {{"tasks", newTasks}}),
         Response::json(200, {{"events", newEvents}}), newTasks, sampleSettings, newEvents, true},
        {"answer without tasks", Response::json(200, {{"settings", sampleSettings}}),
         Response::json(200, {{"events", newEvents}}), Json::array(), sampleSettings, newEvents, true},
        {"events answer without events", Response::json(200, {{"tasks", newTasks}}),
         Response::json(200, Json::object()), newTasks, sampleSettings, Json::array(), true},
        {"tasks is not a list", Response::json(200, {{"tasks", "nope"}}),
         Response::json(200, {{"events", newEvents}}), sampleTasks, sampleSettings, sampleEvents, false},
        {"settings is not an object", Response::json(200, {{"tasks", newTasks}, {"settings", 3}}),
         Response::json(200, {{"events", newEvents}}), newTasks, sampleSettings, sampleEvents, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 5, 120)));
        await(OfflineCache::init());
        await(OfflineCache::clearAll());
        syncWith({{"tasks", sampleTasks}, {"settings", sampleSettings}}, {{"events", sampleEvents}});
        const int eventRequests = server.count("/api/gcal/events");

        Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        server.on("GET", "/api/tasks", c.tasks);
        server.on("GET", "/api/gcal/events", c.events);
        await(OfflineCache::syncFromServer());

        EXPECT_EQ(OfflineCache::getCachedTasks(), c.expectTasks);
        EXPECT_EQ(OfflineCache::getCachedSettings(), c.expectSettings);
        EXPECT_EQ(OfflineCache::getCachedEvents(), c.expectEvents);
        EXPECT_EQ(server.count("/api/gcal/events") - eventRequests, c.eventsAsked ? 1 : 0);
        const bool eventsWritten = c.expectEvents != sampleEvents;
        EXPECT_EQ(stored("events_cache_v2", "events_cached_at"),
                  eventsWritten ? QStringLiteral("2026-03-01T10:00:00.000")
                                : QStringLiteral("2026-03-01T09:30:05.120"));
    }
}

TEST_F(OfflineCacheTest, ClearAllEmptiesEveryBoxAndKeepsTheKey) {
    await(OfflineCache::init());
    syncWith({{"tasks", sampleTasks}, {"settings", sampleSettings}}, {{"events", sampleEvents}});
    const QString key = platform.credentials.values.at("cache_box_key");

    await(OfflineCache::clearAll());

    EXPECT_EQ(OfflineCache::getCachedTasks(), Json::array());
    EXPECT_EQ(OfflineCache::getCachedEvents(), Json::array());
    EXPECT_EQ(OfflineCache::getTodayTasks(), Json::array());
    EXPECT_FALSE(OfflineCache::getCachedSettings().has_value());
    EXPECT_EQ(QFile(boxFile("tasks_cache_v2")).size(), 0);
    EXPECT_EQ(platform.credentials.values.at("cache_box_key"), key);

    // The boxes stay open and usable.
    syncWith({{"tasks", sampleTasks}}, {{"events", sampleEvents}});
    EXPECT_EQ(OfflineCache::getCachedTasks(), sampleTasks);
}

// The copy belongs to the session that synced it: another account's session (a new
// sign-in whose first sync failed) neither sees it nor gets reminders from it, and its
// own first write replaces it rather than mixing with it.
TEST_F(OfflineCacheTest, TheCopyIsReadOnlyByTheSessionThatSyncedIt) {
    await(OfflineCache::init());
    syncWith({{"tasks", sampleTasks}, {"settings", sampleSettings}}, {{"events", sampleEvents}});
    ASSERT_TRUE(OfflineCache::hasOfflineCopy());
    // The owner is a fingerprint of the session, never the token itself.
    EXPECT_FALSE(stored("tasks_cache_v2", "owner").value_or(QString()).contains(QStringLiteral("tok")));

    const auto nothingShown = [] {
        EXPECT_FALSE(OfflineCache::hasOfflineCopy());
        EXPECT_EQ(OfflineCache::getCachedTasks(), Json::array());
        EXPECT_EQ(OfflineCache::getTodayTasks(), Json::array());
        EXPECT_EQ(OfflineCache::getCachedEvents(), Json::array());
        EXPECT_FALSE(OfflineCache::getCachedSettings().has_value());
    };
    await(ApiService::setToken(QStringLiteral("tok-other")));
    {
        SCOPED_TRACE("another account signed in");
        nothingShown();
    }
    // Its tasks sync, its events request fails: the first account's events stay unseen.
    const Json own = Json::parse(R"([{"id": 40, "title": "Mine", "scheduledDate": "2026-03-01"}])");
    server.on("GET", "/api/tasks", Response::json(200, {{"tasks", own}}));
    server.on("GET", "/api/gcal/events", Response::json(500, Json::object()));
    await(OfflineCache::syncFromServer());
    EXPECT_EQ(OfflineCache::getCachedTasks(), own);
    EXPECT_EQ(OfflineCache::getTodayTasks(), own);
    EXPECT_EQ(OfflineCache::getCachedEvents(), Json::array());
    EXPECT_FALSE(OfflineCache::getCachedSettings().has_value());

    await(ApiService::setToken(QStringLiteral("tok")));
    {
        SCOPED_TRACE("the first account again: its tasks were replaced");
        EXPECT_EQ(OfflineCache::getCachedTasks(), Json::array());
        EXPECT_EQ(OfflineCache::getCachedEvents(), sampleEvents);
    }
    await(ApiService::clearToken());
    {
        SCOPED_TRACE("signed out");
        nothingShown();
    }
}

TEST_F(OfflineCacheTest, TodayTasksFollowTheCacheAndTheDay) {
    const Json tasks = Json::parse(R"([
      {"id": 1, "title": "By slot text", "scheduledSlots": "[{\"date\": \"2026-03-01\"}]"},
      {"id": 2, "title": "Yesterday", "scheduledDate": "2026-02-28"},
      {"id": 3, "title": "Done today", "status": "done", "scheduled_slots": [{"date": "2026-03-01"}]},
      {"id": 4, "title": "Midnight", "scheduledDate": "2026-03-01T00:00:00"},
      7,
      {"id": 5, "title": "Tomorrow", "scheduledDate": "2026-03-02"}
    ])");
    await(OfflineCache::init());
    syncWith({{"tasks", tasks}}, {{"events", Json::array()}});

    auto ids = [] {
        std::vector<int> out;
        for (const Json& t : OfflineCache::getTodayTasks())
            out.push_back(t["id"].get<int>());
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int>{1, 3}));
    EXPECT_EQ(ids(), (std::vector<int>{1, 3})); // a second read gives the same

    Clock::setNow(QDateTime(QDate(2026, 3, 2), QTime(0, 0, 1)));
    EXPECT_EQ(ids(), (std::vector<int>{5}));

    syncWith({{"tasks", Json::parse(R"([{"id": 8, "scheduledDate": "2026-03-02"}])")}},
             {{"events", Json::array()}});
    EXPECT_EQ(ids(), (std::vector<int>{8}));
}

TEST_F(OfflineCacheTest, LostKeyMeansEmptyBoxesAndANewKey) {
    await(OfflineCache::init());
    syncWith({{"tasks", sampleTasks}, {"settings", sampleSettings}}, {{"events", sampleEvents}});
    const QString oldKey = platform.credentials.values.at("cache_box_key");

    platform.credentials.values.erase("cache_box_key");
    await(OfflineCache::init());

    EXPECT_NE(platform.credentials.values.at("cache_box_key"), oldKey);
    EXPECT_EQ(OfflineCache::getCachedTasks(), Json::array());
    EXPECT_EQ(OfflineCache::getCachedEvents(), Json::array());
    EXPECT_FALSE(OfflineCache::getCachedSettings().has_value());
    EXPECT_EQ(QFile(boxFile("tasks_cache_v2")).size(), 0);
}

TEST_F(OfflineCacheTest, UnusableStoredKeyOrStoreFailsInit) {
    struct Case {
        const char* what;
        std::optional<QString> stored;
        bool storeFails;
    };
    const Case cases[] = {
        {"not Base64", QStringLiteral("not base64 at all!"), false},
        {"16 bytes", QString::fromLatin1(QByteArray(16, 'x').toBase64()), false},
        {"store unreachable", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.credentials.values.erase("cache_box_key");
        if (c.stored)
            platform.credentials.values["cache_box_key"] = *c.stored;
        platform.credentials.failReads = c.storeFails;
        EXPECT_THROW(await(OfflineCache::init()), VarnoError);
        // Without open boxes the reads give nothing and a sync fails silently.
        EXPECT_EQ(OfflineCache::getCachedTasks(), Json::array());
        serve({{"tasks", sampleTasks}}, {{"events", sampleEvents}});
        EXPECT_NO_THROW(await(OfflineCache::syncFromServer()));
    }
}

TEST_F(OfflineCacheTest, BoxesHeldByAnotherClientAreLeftAlone) {
    await(OfflineCache::init());
    syncWith({{"tasks", sampleTasks}, {"settings", sampleSettings}}, {{"events", sampleEvents}});
    BoxStore::instance().init(Paths::cacheBoxDir()); // this process lets go of its boxes
    auto bytesOf = [this](const char* box) {
        QFile f(boxFile(QString::fromLatin1(box)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray tasks = bytesOf("tasks_cache_v2");
    const QByteArray settings = bytesOf("settings_cache_v2");
    ASSERT_FALSE(tasks.isEmpty());

    for (const char* held : {"tasks_cache_v2", "settings_cache_v2"}) {
        SCOPED_TRACE(held);
        LockHolder other(Box::lockPath(Paths::cacheBoxDir(), QString::fromLatin1(held)));
        ASSERT_TRUE(other.held());
        try {
            await(OfflineCache::init());
            ADD_FAILURE() << "the cache opened a box another client holds";
        } catch (const VarnoError& e) {
            EXPECT_EQ(e.kind(), VarnoError::Kind::Locked);
        }
        EXPECT_EQ(bytesOf("tasks_cache_v2"), tasks);
        EXPECT_EQ(bytesOf("settings_cache_v2"), settings);
        BoxStore::instance().init(Paths::cacheBoxDir());
    }

    await(OfflineCache::init()); // once the other client is gone, everything is still there
    EXPECT_EQ(OfflineCache::getCachedTasks(), sampleTasks);
    EXPECT_EQ(OfflineCache::getCachedSettings(), sampleSettings);
    // One "Varno" level under the generic data location, not the application's own.
    EXPECT_EQ(Paths::cacheBoxDir(),
              QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                       QStringLiteral("/Varno")));
}

TEST_F(OfflineCacheTest, TheEarlierDeeperBoxFolderIsRemovedAtStart) {
    const QString earlier = Paths::join(Paths::cacheBoxDir(), QStringLiteral("Varno"));
    const auto write = [&](const QString& name) {
        QDir().mkpath(earlier);
        QFile f(Paths::join(earlier, name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier account's encrypted box");
    };
    for (const char* name : {"tasks_cache_v2.vbox", "settings_cache_v2.vboxc", "events_cache_v2.lock"})
        write(QString::fromLatin1(name));
    await(OfflineCache::init());
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_TRUE(QFile::exists(boxFile(QStringLiteral("tasks_cache_v2"))));

    // Anything else someone keeps there stays, and the folder with it.
    write(QStringLiteral("tasks_cache_v2.vbox"));
    write(QStringLiteral("notes.txt"));
    await(OfflineCache::init());
    EXPECT_EQ(QDir(earlier).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
}

TEST_F(OfflineCacheTest, BoxThatCannotBeDecodedStartsAfresh) {
    await(OfflineCache::init());
    syncWith({{"tasks", sampleTasks}, {"settings", sampleSettings}}, {{"events", sampleEvents}});

    // An intact frame (right checksum for this key) of an unknown key type.
    const QByteArray key = QByteArray::fromBase64(platform.credentials.values.at("cache_box_key").toLatin1());
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()), digest);
    QByteArray frame("\x0d\x00\x00\x00\x07\x01\x02\x03\x04", 9);
    const auto crc =
        std::uint32_t(crc32(crc32(0L, digest, SHA256_DIGEST_LENGTH),
                            reinterpret_cast<const Bytef*>(frame.constData()), uInt(frame.size())));
    for (int i = 0; i < 4; ++i)
        frame.append(char((crc >> (8 * i)) & 0xFF));

    BoxStore::instance().init(Paths::cacheBoxDir()); // closes the boxes, as at the end of a process
    QFile file(boxFile("tasks_cache_v2"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(frame);
    file.close();

    await(OfflineCache::init());
    EXPECT_EQ(OfflineCache::getCachedTasks(), Json::array());
    EXPECT_EQ(OfflineCache::getCachedSettings(), sampleSettings); // the other boxes are untouched
    EXPECT_EQ(OfflineCache::getCachedEvents(), sampleEvents);
}

} // namespace
