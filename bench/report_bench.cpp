// Reports over a heavy user's year: 5,000 tasks and 100,000 entries.
#include "HistoryGenerator.h"
#include "reports/ExportFormats.h"
#include "reports/ReportComputation.h"
#include "reports/pdf/PdfExport.h"
#include "store/DateUtils.h"

#include <benchmark/benchmark.h>

namespace {

struct Year
{
    History history = makeHistory(5000, 100000, 365);
    QList<TagModel> tags;
    TasksById tasksById{history.tasks};
    QHash<QString, TagModel> tagsById;
    QTimeZone zone{"Europe/Berlin"};
    QDateTime now = QDateTime::currentDateTimeUtc();
    QString today = dayKeyOf(now, zone);
    QString yearAgo = dayKeyOf(now.addDays(-364), zone);

    Year()
    {
        for (int i = 0; i < 7; ++i) {
            TagModel tag;
            tag.id = QStringLiteral("PROJECT-%1").arg(i);
            tag.name = QStringLiteral("Project %1").arg(i);
            tag.colorIndex = i;
            tags.append(tag);
            tagsById.insert(tag.id, tag);
        }
    }

    ReportData report(ReportRange range, const QString& from, std::optional<QString> project = {}) const
    {
        return computeReport(history.entries, tasksById, tagsById, {from, today, range, std::move(project)}, zone);
    }
};

const Year& year()
{
    static const Year y;
    return y;
}

// The last 365 days by day buckets: a custom range that long is monthly, so the
// day walk is measured by a year of months and by the month views below.
void BM_YearReport(benchmark::State& state)
{
    const Year& y = year();
    for (auto _ : state)
        benchmark::DoNotOptimize(y.report(ReportRange::Custom, y.yearAgo));
    state.counters["entries"] = double(y.report(ReportRange::Custom, y.yearAgo).entries.size());
}
BENCHMARK(BM_YearReport)->Unit(benchmark::kMillisecond);

void BM_YearReportOneProject(benchmark::State& state)
{
    const Year& y = year();
    for (auto _ : state)
        benchmark::DoNotOptimize(y.report(ReportRange::Custom, y.yearAgo, QStringLiteral("PROJECT-3")));
}
BENCHMARK(BM_YearReportOneProject)->Unit(benchmark::kMillisecond);

void BM_MonthReportByDay(benchmark::State& state)
{
    const Year& y = year();
    const QString from = dayKeyOf(y.now.addDays(-30), y.zone);
    for (auto _ : state)
        benchmark::DoNotOptimize(y.report(ReportRange::Custom, from));
}
BENCHMARK(BM_MonthReportByDay)->Unit(benchmark::kMillisecond);

void BM_YearCsv(benchmark::State& state)
{
    const Year& y = year();
    const ReportData report = y.report(ReportRange::Custom, y.yearAgo);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildCSV(report.entries, y.history.tasks, y.tags, y.now, y.zone).toUtf8());
}
BENCHMARK(BM_YearCsv)->Unit(benchmark::kMillisecond);

void BM_MonthPdf(benchmark::State& state)
{
    const Year& y = year();
    const QString from = dayKeyOf(y.now.addDays(-30), y.zone);
    const ReportData report = y.report(ReportRange::Custom, from);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = buildPDF(report.entries, y.history.tasks, y.tags, from, y.today, y.now, y.zone);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["entries"] = double(report.entries.size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_MonthPdf)->Unit(benchmark::kMillisecond);

} // namespace
