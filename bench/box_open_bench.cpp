// Opening a box whose one value is a 10 MB task list: read, checksum, decrypt, decode.

#include "boxstore/box.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

void BM_OpenTenMegabyteBox(benchmark::State& state) {
    QTemporaryDir dir;
    // A fixed 32-byte key, used both to write the box and to open it again in every iteration.
    const BoxCipher cipher(QByteArray(32, 'k'));
    const QString name = QStringLiteral("tasks_cache_v2");
    {
        QString tasks = QStringLiteral("[");
        // QString size counts UTF-16 units, so the text reaches at least 10 × 1024 × 1024 units
        // and overshoots by at most one record.
        while (tasks.size() < 10 * 1024 * 1024)
            tasks += QStringLiteral("{\"id\":123456,\"title\":\"A task with a reasonably long title\","
                                    "\"status\":\"todo\",\"scheduledDate\":\"2026-03-01\"},");
        // Replaces the last record's trailing comma, making the text a JSON array.
        tasks.back() = QLatin1Char(']');
        // This box is destroyed when the block ends, before the timed loop opens the same files
        // anew.
        auto box = Box::open(dir.path(), name, cipher);
        box->write(QStringLiteral("all_tasks"), tasks);
        box->write(QStringLiteral("cached_at"), QStringLiteral("2026-03-01T09:30:05.120"));
    }
    for (auto _ : state) {
        auto box = Box::open(dir.path(), name, cipher);
        benchmark::DoNotOptimize(box->value(QStringLiteral("all_tasks"))->size());
    }
    // Counts the nominal 10 MiB of text per iteration, not the file's real size.
    state.SetBytesProcessed(state.iterations() * 10 * 1024 * 1024);
}
BENCHMARK(BM_OpenTenMegabyteBox)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
