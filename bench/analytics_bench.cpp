// What a product event costs the thread that logs it: building the entry and
// handing it to the recorder's worker (aim: 5 µs median). The worker's file
// writes are not counted (they go to memory-backed storage when there is some,
// and are drained between runs, untimed).
#include "telemetry/Analytics.h"
#include "telemetry/CrashReporter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString scratchFolder()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable()
               ? QStringLiteral("/dev/shm/pendro-bench-XXXXXX")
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
BENCHMARK(BM_AnalyticsLogWithoutProperties)
    ->Iterations(5000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// A crash report with many frames of ~210 characters cut to the payload cap
// (aim: grows with the frame count, not its square), beside one compact writing
// of the same payload as the reference.
QJsonArray manyFrames(qsizetype count)
{
    QJsonArray frames;
    for (qsizetype i = 0; i < count; ++i)
        frames.append(QStringLiteral("%1 ").arg(i, 6, 10, QLatin1Char('0')) + QString(203, u'f'));
    return frames;
}

const QJsonObject crashProps{{QStringLiteral("source"), QStringLiteral("nsexception")},
                             {QStringLiteral("exceptionName"), QStringLiteral("std::bad_alloc")}};

void BM_CrashPayloadCut(benchmark::State& state)
{
    const QJsonArray frames = manyFrames(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(CrashReporter::cappedProperties(crashProps, frames, {}));
}
BENCHMARK(BM_CrashPayloadCut)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(500000)->Unit(benchmark::kMillisecond);

void BM_CrashPayloadWrittenOnce(benchmark::State& state)
{
    QJsonObject all = crashProps;
    all.insert(QStringLiteral("frames"), manyFrames(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(all).toJson(QJsonDocument::Compact));
}
BENCHMARK(BM_CrashPayloadWrittenOnce)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(500000)->Unit(benchmark::kMillisecond);

} // namespace
