// What a product event costs the thread that logs it: building the entry and
// handing it to the recorder's worker (aim: 5 µs median). The worker's file
// writes are not counted (they go to memory-backed storage when there is some,
// and are drained between runs, untimed).
#include "telemetry/Analytics.h"

#include <QJsonObject>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString scratchFolder()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/pendro-bench-XXXXXX")
                                                             : QDir::tempPath() + QStringLiteral("/pendro-bench-XXXXXX");
}

void BM_AnalyticsLog(benchmark::State& state)
{
    QTemporaryDir dir(scratchFolder());
    Analytics analytics(dir.filePath(Analytics::bufferFileName));
    const QJsonObject props{{QStringLiteral("page"), QStringLiteral("home")}};
    for (auto _ : state)
        analytics.log(QStringLiteral("screen_view"), props);
    state.SetItemsProcessed(state.iterations());
    analytics.stop(std::chrono::minutes(5)); // the worker's backlog, untimed
}
BENCHMARK(BM_AnalyticsLog)->Iterations(5000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_AnalyticsLogWithoutProperties(benchmark::State& state)
{
    QTemporaryDir dir(scratchFolder());
    Analytics analytics(dir.filePath(Analytics::bufferFileName));
    for (auto _ : state)
        analytics.log(QStringLiteral("app_open"));
    analytics.stop(std::chrono::minutes(5));
}
BENCHMARK(BM_AnalyticsLogWithoutProperties)->Iterations(5000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace
