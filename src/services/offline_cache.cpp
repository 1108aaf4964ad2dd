#include "services/offline_cache.h"

#include "boxstore/box.h"
#include "boxstore/box_store.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/worker.h"
#include "platform/credential_store.h"
#include "platform/platform.h"
#include "services/api_service.h"
#include "services/records.h"

#include <QDir>
#include <QFileInfo>

#include <openssl/crypto.h>

#include <exception>
#include <memory>
#include <utility>

namespace {

const QString allTasksKey = QStringLiteral("all_tasks");
const QString cachedAtKey = QStringLiteral("cached_at");
const QString eventsKey = QStringLiteral("calendar_events");
const QString eventsCachedAtKey = QStringLiteral("events_cached_at");
const QString settingsKey = QStringLiteral("app_settings");

// Boxes of earlier versions, unencrypted; their content is not carried over.
const char* const oldBoxes[] = {"tasks_cache", "settings_cache", "events_cache"};

// An earlier version kept its boxes one "Varno" level deeper; nothing reads them any more.
// Only the box files go, then the folder if nothing else is left in it.
void removeEarlierBoxFolder() {
    const QString folder = Paths::join(Paths::cacheBoxDir(), QStringLiteral("Varno"));
    if (!QFileInfo(folder).isDir())
        return;
    QDir dir(folder);
    const QStringList boxFiles = dir.entryList({QStringLiteral("*") + QLatin1String(Box::dataExtension),
                                                QStringLiteral("*") + QLatin1String(Box::compactionExtension),
                                                QStringLiteral("*") + QLatin1String(Box::lockExtension)},
                                               QDir::Files | QDir::Hidden);
    for (const QString& name : boxFiles)
        if (!dir.remove(name))
            qCInfo(lcCache) << "an earlier cache file could not be removed";
    QDir().rmdir(folder); // refused while anything else is in it
}

constexpr qint64 eventsPast = 604800;   // 7 days, in seconds
constexpr qint64 eventsAhead = 2592000; // 30 days, in seconds

// Each box names the session that wrote it, so that another account never sees it.
const QString ownerKey = QStringLiteral("owner");

std::optional<QString> stored(const char* box, const QString& key) {
    const Box* open = BoxStore::instance().box(QString::fromLatin1(box));
    if (!open || open->value(ownerKey).value_or(QString()) != ApiService::sessionFingerprint())
        return std::nullopt;
    return open->value(key);
}

// The decoded form of one stored text, kept until that text changes: the reminders read
// the tasks every 45 seconds and decoding a long list each time adds up. The decoded value
// is never changed once made, so a reader may keep it while later writes replace it.
struct Decoded {
    QString text;
    std::shared_ptr<const Json> value;

    bool holds(const QString& current) const {
        return value && (current.constData() == text.constData() || current == text);
    }
    const std::shared_ptr<const Json>& of(const QString& current) {
        if (!holds(current)) {
            // Discarded on error; a large text is decoded off this thread when written or opened.
            value = std::make_shared<const Json>(Json::parse(current.toStdString(), nullptr, false));
        }
        text = current; // shares the stored buffer, so the next check is a pointer compare
        return value;
    }
    void seed(const QString& current, Json decoded) {
        text = current;
        value = std::make_shared<const Json>(std::move(decoded));
    }
};

const std::shared_ptr<const Json>& emptyList() {
    static const auto empty = std::make_shared<const Json>(Json::array());
    return empty;
}

std::shared_ptr<const Json> storedList(const char* box, const QString& key, Decoded& memo) {
    const auto text = stored(box, key);
    if (!text)
        return emptyList();
    const auto& value = memo.of(*text);
    return value->is_array() ? value : emptyList();
}

QString compact(const Json& value) {
    return fromStd(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString nowTimestamp() {
    return records::timestamp(Clock::now());
}

QCoro::Task<> put(const char* box, QString key, QString value) {
    co_await BoxStore::instance().put(QString::fromLatin1(box), std::move(key), std::move(value));
}

// Taken over by the current session: what another session left in the box goes first.
QCoro::Task<> own(const char* box) {
    const QString name = QString::fromLatin1(box);
    const QString session = ApiService::sessionFingerprint();
    const Box* open = BoxStore::instance().box(name);
    if (open && open->value(ownerKey) == session)
        co_return;
    co_await BoxStore::instance().clear(name);
    co_await put(box, ownerKey, session);
}

Decoded& tasksMemo() {
    static Decoded memo;
    return memo;
}
Decoded& eventsMemo() {
    static Decoded memo;
    return memo;
}
Decoded& settingsMemo() {
    static Decoded memo;
    return memo;
}

Json parsed(const QString& text) {
    return Json::parse(text.toStdString(), nullptr, false);
}

// A list this long is written out and decoded off the UI thread.
constexpr std::size_t longList = 500;

// The JSON text of `value`, with `value` handed back for the memo.
QCoro::Task<std::pair<QString, Json>> written(Json value) {
    if (value.size() < longList) {
        QString text = compact(value);
        co_return std::pair{std::move(text), std::move(value)};
    }
    auto write = [value = std::move(value)]() mutable {
        QString text = compact(value);
        return std::pair{std::move(text), std::move(value)};
    };
    co_return co_await async::onWorker(std::move(write));
}

// Whether an opening is under way, and who waits for its end.
struct Opening {
    bool underWay = false;
    async::detail::Completion done;
};
Opening& opening() {
    static Opening* const state = new Opening; // outlives the event loop's thread data
    return *state;
}

// The three stored texts decoded off the UI thread, for the memos.
QCoro::Task<> decodeStored() {
    const QString tasks = stored(OfflineCache::tasksBox, allTasksKey).value_or(QString());
    const QString events = stored(OfflineCache::eventsBox, eventsKey).value_or(QString());
    const QString settings = stored(OfflineCache::settingsBox, settingsKey).value_or(QString());
    struct Values {
        Json tasks, events, settings;
    };
    auto decode = [tasks, events, settings] { return Values{parsed(tasks), parsed(events), parsed(settings)}; };
    Values values = co_await async::onWorker(std::move(decode));
    // Only what still is stored: nothing can have been written meanwhile, but it costs nothing.
    if (stored(OfflineCache::tasksBox, allTasksKey) == tasks)
        tasksMemo().seed(tasks, std::move(values.tasks));
    if (stored(OfflineCache::eventsBox, eventsKey) == events)
        eventsMemo().seed(events, std::move(values.events));
    if (stored(OfflineCache::settingsBox, settingsKey) == settings)
        settingsMemo().seed(settings, std::move(values.settings));
}

} // namespace

bool OfflineCache::isOpening() {
    return opening().underWay;
}

QCoro::Task<> OfflineCache::whenReady() {
    if (opening().underWay)
        co_await async::afterSignal(&opening().done, &async::detail::Completion::finished);
}

QCoro::Task<> OfflineCache::init() {
    opening().underWay = true;
    try {
        co_await _open();
    } catch (...) {
        opening().underWay = false;
        Q_EMIT opening().done.finished();
        throw;
    }
    opening().underWay = false;
    Q_EMIT opening().done.finished();
}

QCoro::Task<> OfflineCache::_open() {
    BoxStore::instance().init(Paths::cacheBoxDir());
    QByteArray key = co_await _cacheKey();
    const BoxCipher cipher(key);
    OPENSSL_cleanse(key.data(), size_t(key.size()));

    co_await _openEncrypted(QString::fromLatin1(tasksBox), cipher);
    co_await _openEncrypted(QString::fromLatin1(settingsBox), cipher);
    co_await _openEncrypted(QString::fromLatin1(eventsBox), cipher);
    co_await decodeStored();

    try {
        for (const char* old : oldBoxes)
            co_await BoxStore::instance().deleteBoxFromDisk(QString::fromLatin1(old));
    } catch (const std::exception&) {
        qCInfo(lcCache) << "old cache boxes could not all be removed";
    }
    removeEarlierBoxFolder();
}

QCoro::Task<QByteArray> OfflineCache::_cacheKey() {
    // Without a credential store the key could only be kept in the clear: no cache then.
    CredentialStore& credentials = Platform::credentialStore();
    const std::optional<QString> text = co_await credentials.read(QString::fromLatin1(keyName));
    if (text && !text->isEmpty()) {
        auto decoded =
            QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != BoxCipher::keySize)
            throw VarnoError(VarnoError::Kind::Store, "stored cache key is not usable");
        co_return decoded.decoded;
    }
    const QByteArray fresh = BoxCipher::secureRandom(BoxCipher::keySize);
    co_await credentials.write(QString::fromLatin1(keyName), QString::fromLatin1(fresh.toBase64()));
    co_return fresh;
}

QCoro::Task<> OfflineCache::_openEncrypted(QString name, BoxCipher cipher) {
    BoxStore& store = BoxStore::instance();
    bool opened = false;
    try {
        co_await store.openBox(name, cipher);
        opened = true;
    } catch (const VarnoError& e) {
        // Another client has the box open: its files are in use and must stay.
        if (e.kind() == VarnoError::Kind::Locked)
            throw;
        qCInfo(lcCache) << "box" << name << "could not be opened; starting it afresh";
    } catch (const std::exception&) {
        qCInfo(lcCache) << "box" << name << "could not be opened; starting it afresh";
    }
    if (opened)
        co_return;
    try {
        co_await store.deleteBoxFromDisk(name);
    } catch (const std::exception&) {
        // The second opening decides.
        logIgnored(lcCache, "deleting an unreadable box");
    }
    co_await store.openBox(name, cipher);
}

QCoro::Task<> OfflineCache::cacheTasks(Json tasks) {
    co_await own(tasksBox);
    auto [text, value] = co_await written(std::move(tasks));
    co_await put(tasksBox, allTasksKey, text);
    tasksMemo().seed(text, std::move(value));
    co_await put(tasksBox, cachedAtKey, nowTimestamp());
}

QCoro::Task<> OfflineCache::cacheEvents(Json events) {
    co_await own(eventsBox);
    auto [text, value] = co_await written(std::move(events));
    co_await put(eventsBox, eventsKey, text);
    eventsMemo().seed(text, std::move(value));
    co_await put(eventsBox, eventsCachedAtKey, nowTimestamp());
}

QCoro::Task<> OfflineCache::cacheSettings(Json settings) {
    co_await own(settingsBox);
    co_await put(settingsBox, settingsKey, compact(settings));
}

Json OfflineCache::getCachedTasks() {
    return *cachedTasks();
}

Json OfflineCache::getCachedEvents() {
    return *cachedEvents();
}

std::shared_ptr<const Json> OfflineCache::cachedTasks() {
    return storedList(tasksBox, allTasksKey, tasksMemo());
}

std::shared_ptr<const Json> OfflineCache::cachedEvents() {
    return storedList(eventsBox, eventsKey, eventsMemo());
}

std::optional<Json> OfflineCache::getCachedSettings() {
    const auto text = stored(settingsBox, settingsKey);
    if (!text)
        return std::nullopt;
    const auto& value = settingsMemo().of(*text);
    if (!value->is_object())
        return std::nullopt;
    return *value;
}

bool OfflineCache::hasOfflineCopy() {
    return stored(tasksBox, allTasksKey).has_value();
}

Json OfflineCache::getTodayTasks() {
    return *todayTasks();
}

std::shared_ptr<const Json> OfflineCache::todayTasks() {
    // Kept per decoded task list and day.
    static std::shared_ptr<const Json> source;
    static QString day;
    static std::shared_ptr<const Json> result;

    const QString today = records::today();
    const std::shared_ptr<const Json> tasks = cachedTasks();
    if (!result || tasks != source || day != today) {
        Json filtered = Json::array();
        for (const Json& task : *tasks)
            if (records::isScheduledFor(task, today))
                filtered.push_back(task);
        result = std::make_shared<const Json>(std::move(filtered));
        source = tasks;
        day = today;
    }
    return result;
}

QCoro::Task<> OfflineCache::syncFromServer() {
    try {
        co_await whenReady();
        std::optional<Json> answer = co_await ApiService::getTasks();
        if (answer) {
            const Json* tasks = records::field(*answer, records::keys::tasks);
            if (tasks && !tasks->is_array())
                throw VarnoError(VarnoError::Kind::Format, "tasks is not a list");
            // Named values only in the waits below: GCC 12 mishandles temporaries there.
            Json taskList = Json::array();
            if (tasks)
                taskList.swap((*answer)[records::keys::tasks.name]); // taken, not copied
            co_await cacheTasks(std::move(taskList));
            const Json* settings = records::field(*answer, records::keys::settings);
            if (settings && !settings->is_object())
                throw VarnoError(VarnoError::Kind::Format, "settings is not an object");
            if (settings) {
                Json settingsRecord = *settings;
                co_await cacheSettings(std::move(settingsRecord));
            }
        }

        const QDateTime now = Clock::now();
        const QString from = records::timestamp(now.addSecs(-eventsPast));
        const QString to = records::timestamp(now.addSecs(eventsAhead));
        // Only a real answer replaces the events: a failed request keeps what is cached.
        std::optional<Json> events = co_await ApiService::fetchCalendarEvents(from, to);
        if (events) {
            Json eventList = std::move(*events);
            co_await cacheEvents(std::move(eventList));
        }
    } catch (const std::exception& e) {
        qCInfo(lcCache) << "cache sync stopped:" << e.what();
    }
}

QCoro::Task<> OfflineCache::clearAll() {
    co_await whenReady();
    co_await BoxStore::instance().clear(QString::fromLatin1(tasksBox));
    co_await BoxStore::instance().clear(QString::fromLatin1(settingsBox));
    co_await BoxStore::instance().clear(QString::fromLatin1(eventsBox));
}
