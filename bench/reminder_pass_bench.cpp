// One reminder pass over a heavy user's cache (10,000 tasks, 2,000 of them today with a
// start time, and 5,000 calendar events), as the 45-second ticker runs it; the first pass
// after a sync, which works the reminder moments out again; and one full decode of the
// same cached texts.

#include "boxstore/box_store.h"
#include "core/clock.h"
#include "platform/desktop_notifier.h"
#include "platform/qt/memory_credential_store.h"
#include "platform/platform.h"
#include "services/notification_service.h"
#include "services/offline_cache.h"
#include "services/records.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

class CountingNotifier final : public DesktopNotifier {
public:
    int shown = 0;
    QCoro::Task<> setUp() override { co_return; }
    QCoro::Task<> show(QString, QString) override {
        ++shown;
        co_return;
    }
};

CountingNotifier notifier;

Json heavyTasks() {
    const std::string today = toStd(records::today());
    Json tasks = Json::array();
    for (int i = 0; i < 10000; ++i) {
        Json task = {{"id", i}, {"title", "Task " + std::to_string(i)}, {"status", i % 7 ? "todo" : "done"}};
        task["scheduledDate"] = i % 5 == 0 ? today : std::string("2026-01-01");
        task["startTime"] = std::to_string(i % 24) + ":" + std::to_string(i % 60);
        tasks.push_back(task);
    }
    return tasks;
}

void fillCache() {
    static MemoryCredentialStore credentials;
    Platform::instance().credentials = &credentials;
    Platform::instance().desktopNotifier = &notifier;
    QCoro::waitFor(OfflineCache::init());

    const QDateTime now = Clock::now();
    QCoro::waitFor(OfflineCache::cacheTasks(heavyTasks()));

    Json events = Json::array();
    for (int i = 0; i < 5000; ++i) {
        const QDateTime start = now.addSecs(qint64(i - 400) * 1111).toUTC();
        events.push_back({{"id", i},
                          {"title", "Event " + std::to_string(i)},
                          {"start_datetime", toStd(records::timestamp(start))},
                          {"end_datetime", toStd(records::timestamp(start.addSecs(3600)))}});
    }
    QCoro::waitFor(OfflineCache::cacheEvents(events));
}

void BM_ReminderPass(benchmark::State& state) {
    NotificationService service;
    QCoro::waitFor(service.init()); // one pass already: what is due now is recorded
    for (auto _ : state)
        service.scheduleEventReminders(); // one pass, finished when it returns: nothing waits
    state.counters["toasts"] = notifier.shown;
}
BENCHMARK(BM_ReminderPass)->Unit(benchmark::kMicrosecond);

// The pass that follows a sync: the cached lists are new, so today's tasks are picked out
// and the moments worked out again (the list's decoding happens at the sync, off the UI
// thread, and is not counted).
void BM_FirstPassAfterSync(benchmark::State& state) {
    NotificationService service;
    QCoro::waitFor(service.init());
    for (auto _ : state) {
        state.PauseTiming();
        QCoro::waitFor(OfflineCache::cacheTasks(heavyTasks()));
        state.ResumeTiming();
        service.scheduleEventReminders();
    }
}
BENCHMARK(BM_FirstPassAfterSync)->Unit(benchmark::kMillisecond);

void BM_FullDecode(benchmark::State& state) {
    const Box* tasksBox = BoxStore::instance().box(QString::fromLatin1(OfflineCache::tasksBox));
    const Box* eventsBox = BoxStore::instance().box(QString::fromLatin1(OfflineCache::eventsBox));
    for (auto _ : state) {
        const Json tasks = Json::parse(tasksBox->value(QStringLiteral("all_tasks"))->toStdString());
        const Json events = Json::parse(eventsBox->value(QStringLiteral("calendar_events"))->toStdString());
        benchmark::DoNotOptimize(tasks.size() + events.size());
    }
}
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    fillCache();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
