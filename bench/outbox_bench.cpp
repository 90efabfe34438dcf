// The outbox saves every change as rows: what one more queued change costs with a
// long queue, and what a bulk import costs as one batch.
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "store/OutboxLegacyFile.h"
#include "store/Records.h"
#include "store/SyncOutbox.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A task update as the store queues it.
QJsonObject taskBody(int i)
{
    return QJsonObject{{"id", newRecordId()},
                       {"title", QStringLiteral("Task number %1 with a realistic title").arg(i)},
                       {"status", "open"},
                       {"isActive", false},
                       {"createdAt", "2025-03-04T09:00:00.000Z"},
                       {"updatedAt", "2025-03-04T09:00:00.000Z"},
                       {"completedAt", QJsonValue::Null},
                       {"sortOrder", i},
                       {"colorIndex", i % 10},
                       {"previousTaskId", QJsonValue::Null},
                       {"tagId", QJsonValue::Null}};
}

// A dictionary term as the bulk import queues it.
SyncOutbox::NewOp dictionaryOp(int i)
{
    const QString id = newRecordId();
    return {"POST", "/dictionaries",
            QJsonObject{{"id", id}, {"term", QStringLiteral("term %1").arg(i)}, {"tagId", QJsonValue::Null}}, id};
}

// An outbox in a private folder that never sends (no session token).
struct Fixture
{
    QTemporaryDir dir;
    SystemClock clock;
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<SyncOutbox> outbox;

    Fixture()
    {
        Paths::setAppDataDirForTesting(dir.path());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath("defaults.sqlite"));
        SyncOutbox::Dependencies deps;
        deps.defaults = defaults.get();
        deps.clock = &clock;
        outbox = std::make_unique<SyncOutbox>(deps);
    }
    void fill(int count)
    {
        QList<SyncOutbox::NewOp> ops;
        for (int i = 0; i < count; ++i)
            ops.append({"POST", "/tasks", taskBody(i), QString::number(i)});
        outbox->enqueue(ops);
    }
};

// One enqueue with `range(0)` operations already queued (one row written, the queue compared).
void BM_EnqueueOne(benchmark::State& state)
{
    Fixture f;
    f.fill(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        f.outbox->enqueue("PATCH", "/tasks/X", taskBody(i++), "X");
        state.PauseTiming();
        f.outbox->clear();
        f.fill(int(state.range(0)));
        state.ResumeTiming();
    }
    state.counters["queueBytes"] = double(OutboxLegacyFile::encode(f.outbox->ops()).size());
}
BENCHMARK(BM_EnqueueOne)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The bulk import: 5,000 operations in one batch onto an empty queue.
void BM_EnqueueBatch(benchmark::State& state)
{
    Fixture f;
    QList<SyncOutbox::NewOp> ops;
    for (int i = 0; i < state.range(0); ++i)
        ops.append(dictionaryOp(i));
    for (auto _ : state) {
        f.outbox->enqueue(ops);
        state.PauseTiming();
        f.outbox->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnqueueBatch)->Arg(5'000)->Unit(benchmark::kMillisecond);

// The same 5,000 one at a time: what the batch saves.
void BM_EnqueueOneByOne(benchmark::State& state)
{
    Fixture f;
    QList<SyncOutbox::NewOp> ops;
    for (int i = 0; i < state.range(0); ++i)
        ops.append(dictionaryOp(i));
    for (auto _ : state) {
        for (const auto& op : ops)
            f.outbox->enqueue(op.method, op.path, op.body, op.entityId);
        state.PauseTiming();
        f.outbox->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnqueueOneByOne)->Arg(5'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Encoding alone, without the disk.
void BM_EncodeQueue(benchmark::State& state)
{
    Fixture f;
    f.fill(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(OutboxLegacyFile::encode(f.outbox->ops()));
}
BENCHMARK(BM_EncodeQueue)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
