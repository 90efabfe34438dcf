// Merging a pull and reading the change stream at a heavy user's scale.
#include "backend/SSEParser.h"
#include "store/DateUtils.h"
#include "store/PullMerge.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

// Times PullMerge::merge on a generated history and SSEParser on generated streams. makeInput
// prepares a local copy, a server copy and a set of pending ids; both merge benchmarks build this
// once and merge the same const input in every iteration, with or without a day range. The stream
// benchmarks cut a prepared buffer into reads and feed them in order to a parser made anew for
// each iteration, so no buffered bytes carry over.
const QTimeZone zone("Europe/Berlin");
// A fixed instant, not the clock, so every run merges the same data. The result is dereferenced
// unchecked, so the literal has to parse.
const qint64 now = *parseTimestampMs(u"2025-03-04T12:00:00.000Z", QTimeZone::utc());

// `tasks` tasks with ten entries and ten switch records each over two years; the
// server's copy is the same records with a tenth of them changed.
PullMerge::Input makeInput(int tasks, bool ranged)
{
    PullMerge::Input in;
    // The LL matters: two years are 63,072,000,000 ms, which does not fit in 32 bits.
    const qint64 span = 730LL * 24 * 3600 * 1000;
    const int entries = tasks * 10;
    for (int i = 0; i < tasks; ++i) {
        TaskModel t;
        t.id = QStringLiteral("T%1").arg(i);
        t.title = QStringLiteral("Task %1").arg(i);
        t.status = i % 3 ? QStringLiteral("done") : QStringLiteral("open");
        // Spreads the tasks evenly, the last one a step before now: 1000 tasks lie 63,072,000 ms
        // apart, about 17.5 hours.
        t.createdAt = isoTimestampMs(now - span + span / tasks * i);
        t.updatedAt = t.createdAt;
        in.local.tasks.append(t);
    }
    for (int i = 0; i < entries; ++i) {
        const QString started = isoTimestampMs(now - span + span / entries * i);
        // Ten entries in a row share a task: E0 to E9 belong to T0, E10 to E19 to T1.
        const QString task = QStringLiteral("T%1").arg(i / 10);
        in.local.timeEntries.append(TimeEntry{QStringLiteral("E%1").arg(i), task, started, started, 60000, started});
        in.local.switchLogs.append(SwitchLog{QStringLiteral("S%1").arg(i), std::nullopt, task, started, std::nullopt,
                                             QStringLiteral("voice")});
    }
    in.server = in.local;
    // Only titles differ, for T0, T10, T20 and so on. updatedAt, the entries and the switch
    // records stay equal on both sides.
    for (int i = 0; i < tasks; i += 10)
        in.server.tasks[i].title += QStringLiteral(" (renamed)");
    // Marks E0, E7 up to E343 as pending. They all name existing entries once there are at least
    // 35 tasks.
    for (int i = 0; i < 50; ++i)
        in.pending.insert(QStringLiteral("E%1").arg(i * 7));
    // The range ends on the day of now and starts about a year into the two years of data, so
    // roughly half the records lie before it.
    if (ranged)
        in.range = DayRange{QStringLiteral("2024-03-01"), QStringLiteral("2025-03-04")};
    in.nowMs = now;
    in.zone = zone;
    return in;
}

void BM_MergeWholePull(benchmark::State& state)
{
    const PullMerge::Input in = makeInput(int(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(PullMerge::merge(in));
    // 21 is one task with its ten entries and ten switch records, so 1000 tasks count as 21,000
    // items.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 21);
}
BENCHMARK(BM_MergeWholePull)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MergeRangedPull(benchmark::State& state)
{
    const PullMerge::Input in = makeInput(int(state.range(0)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(PullMerge::merge(in));
    // Counts the records outside the range too, which keeps the rate comparable with the whole
    // pull's.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 21);
}
BENCHMARK(BM_MergeRangedPull)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A busy stream: keep-alives and change events arriving in network-sized reads.
void BM_ParseStream(benchmark::State& state)
{
    QByteArray stream;
    // One keep-alive, then three events, repeated: 500 and 1500 in all.
    for (int i = 0; i < 2000; ++i)
        stream += i % 4 ? QByteArray("event: change\ndata: {\"collection\":\"timeEntries\",\"id\":\"E123\"}\n\n")
                        : QByteArray(": keep-alive\n\n");
    // An event here is 62 bytes long, so reads of 64 bytes mostly end inside one and the parser
    // has to keep the rest, while a 16384-byte read brings many at once.
    const qsizetype chunk = state.range(0);
    for (auto _ : state) {
        SSEParser parser;
        qsizetype events = 0;
        // The last read is cut to what is left, since sliced must not reach past the end.
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            events += parser.feed(QByteArrayView(stream).sliced(at, qMin(chunk, stream.size() - at))).events.size();
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_ParseStream)->Arg(64)->Arg(16384);

// One event as large as the limit, arriving in small reads: the buffer is scanned once, not once per read.
void BM_ParseLargeEvent(benchmark::State& state)
{
    // The 6 is the length of "data: ", so the line comes to exactly maxEventBytes before its
    // newlines.
    const QByteArray stream = "data: " + QByteArray(SSEParser::maxEventBytes - 6, 'x') + "\n\n";
    for (auto _ : state) {
        SSEParser parser;
        for (qsizetype at = 0; at < stream.size(); at += 4096)
            benchmark::DoNotOptimize(
                parser.feed(QByteArrayView(stream).sliced(at, qMin<qsizetype>(4096, stream.size() - at))));
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_ParseLargeEvent)->Unit(benchmark::kMillisecond);

} // namespace
