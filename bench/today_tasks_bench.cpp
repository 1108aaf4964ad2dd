// getTodayTasks over 10,000 cached tasks, as the reminder pass calls it every 45 seconds:
// with the decoded list kept between reads, and decoding the stored text every time.

#include "boxstore/box_store.h"
#include "platform/platform.h"
#include "platform/qt/memory_credential_store.h"
#include "services/offline_cache.h"
#include "services/records.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Of i = 0…9,999, those with i % 50 == 0 (200 tasks) get scheduledDate today and those with i % 50
// == 1 (200) a scheduledSlots entry dated today. The other 9,600 get a fixed other date.
void fillCache() {
    // Static, because Platform keeps the pointer after this function returns.
    static MemoryCredentialStore credentials;
    Platform::instance().credentials = &credentials;
    QCoro::waitFor(OfflineCache::init());
    const std::string today = toStd(records::today());
    Json tasks = Json::array();
    for (int i = 0; i < 10000; ++i) {
        Json task = {{"id", i}, {"title", "Task " + std::to_string(i)}, {"status", i % 5 ? "todo" : "done"}};
        if (i % 50 == 0)
            task["scheduledDate"] = today;
        else if (i % 50 == 1)
            task["scheduledSlots"] = Json::array({{{"date", today}}});
        else
            task["scheduledDate"] = "2026-01-01";
        tasks.push_back(task);
    }
    QCoro::waitFor(OfflineCache::cacheTasks(tasks));
}

void BM_TodayTasksMemoised(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(OfflineCache::getTodayTasks().size());
}
BENCHMARK(BM_TodayTasksMemoised)->Unit(benchmark::kMicrosecond);

// Redoes the lookup with nothing kept: it fetches the stored text, parses the whole list and
// filters it with records::isScheduledFor in every iteration.
void BM_TodayTasksDecodedEachTime(benchmark::State& state) {
    for (auto _ : state) {
        const auto text =
            BoxStore::instance().box(QString::fromLatin1(OfflineCache::tasksBox))->value("all_tasks");
        const Json tasks = Json::parse(text->toStdString());
        // Today is worked out again in every iteration, as a pass would.
        const QString today = records::today();
        Json result = Json::array();
        for (const Json& task : tasks)
            if (records::isScheduledFor(task, today))
                result.push_back(task);
        benchmark::DoNotOptimize(result.size());
    }
}
BENCHMARK(BM_TodayTasksDecodedEachTime)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Test mode and a temporary HOME, set before the application exists, keep the cache's files
    // out of the real user's folders.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    // The cache is filled once, before any benchmark, so the writing is never timed.
    fillCache();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
