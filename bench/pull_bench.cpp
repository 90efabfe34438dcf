// Decoding a whole pull on the main thread: a year of one person's work.
#include "store/SyncPull.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

// Builds the JSON text of a pull and times SyncPullResponse::fromJson on it. Each day has switches
// ten minutes apart from 08:00 UTC; each switch writes a time entry and a switch log, and the
// first tasksPerDay of them also write a task. The text is made before the timed loop, so only
// decoding is measured.
QByteArray yearOfWork(int days, int tasksPerDay, int switchesPerDay)
{
    QByteArray tasks, entries, logs;
    const QDateTime start = QDateTime::fromString(QStringLiteral("2024-01-01T08:00:00.000Z"), Qt::ISODateWithMs);
    int n = 0;
    for (int d = 0; d < days; ++d) {
        // n is not reset between days, which keeps the E and S ids unique over the whole body.
        for (int s = 0; s < switchesPerDay; ++s, ++n) {
            const QString at = start.addDays(d).addSecs(s * 600).toString(Qt::ISODateWithMs);
            // Each day has its own block of task ids, and later switches return to that day's
            // tasks: day 2, switch 11 with 8 tasks a day gives T19 (16 + 3). tasksPerDay must not
            // be zero.
            const QByteArray taskId = "T" + QByteArray::number(d * tasksPerDay + s % tasksPerDay);
            const QByteArray id = QByteArray::number(n);
            if (s < tasksPerDay) {
                // The comma goes before a record, and only if one is already there, so no list
                // ends in a comma.
                tasks += QByteArray(tasks.isEmpty() ? "" : ",") + R"({"id":")" + taskId + R"(","title":"Task )" + taskId
                         + R"(","status":"open","isActive":false,"createdAt":")" + at.toUtf8() + R"(","updatedAt":")"
                         + at.toUtf8() + R"(","completedAt":null,"sortOrder":)" + id
                         + R"(,"colorIndex":3,"previousTaskId":null,"tagId":"P1"})";
            }
            entries += QByteArray(entries.isEmpty() ? "" : ",") + R"({"id":"E)" + id + R"(","taskId":")" + taskId
                       + R"(","startedAt":")" + at.toUtf8() + R"(","endedAt":")" + at.toUtf8()
                       + R"(","durationMs":600000,"createdAt":")" + at.toUtf8() + R"("})";
            logs += QByteArray(logs.isEmpty() ? "" : ",") + R"({"id":"S)" + id + R"(","fromTaskId":null,"toTaskId":")"
                    + taskId + R"(","switchedAt":")" + at.toUtf8() + R"(","reason":null,"source":"voice"})";
        }
    }
    return R"({"tasks":[)" + tasks + R"(],"timeEntries":[)" + entries + R"(],"switchLogs":[)" + logs
           + R"(],"tags":[{"id":"P1","name":"Work","colorIndex":1,"createdAt":"2024-01-01T08:00:00.000Z",)"
           + R"("updatedAt":"2024-01-01T08:00:00.000Z"}],"dictionaries":[],"earliestDate":"2024-01-01"})";
}

void BM_DecodeWholePull(benchmark::State& state)
{
    const QByteArray body = yearOfWork(int(state.range(0)), 8, 30);
    for (auto _ : state) {
        auto decoded = SyncPullResponse::fromJson(body);
        benchmark::DoNotOptimize(decoded);
        if (!decoded)
            state.SkipWithError("did not decode");
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    // The 8, 30 and 30 must follow the arguments given to yearOfWork: 68 records a day, 24,820 for
    // 365 days. The single tag is not counted.
    state.counters["records"] = double(int(state.range(0)) * (8 + 30 + 30));
}
BENCHMARK(BM_DecodeWholePull)->Arg(1)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

} // namespace
