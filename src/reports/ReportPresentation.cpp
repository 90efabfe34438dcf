/*
 * Turns report numbers into what the page displays: duration and percentage texts, chart bars with
 * their labels and minimum heights, the shortened task list and the filter's text. chartLayout()
 * does most of the work and draws on labelStride() and formatReportDuration(). Nothing is kept
 * between calls, so the same arguments give the same result.
 */
#include "reports/ReportPresentation.h"

#include "reports/NumberText.h"
#include "store/TextLimits.h"

namespace {

constexpr qsizetype visibleTaskRows = 6;

QString twoDigits(qint64 n)
{
    return n < 10 ? QLatin1Char('0') + QString::number(n) : QString::number(n);
}

} // namespace

QString formatReportDuration(qint64 ms)
{
    // Divisions cut off rather than round: 3,599,999 ms is "59m" and 3,600,000 ms is "1h 00m".
    // Anything under a minute, negative values included, is "0m".
    if (ms < 3'600'000) {
        const qint64 minutes = ms / 60'000;
        return minutes < 1 ? QStringLiteral("0m") : QString::number(minutes) + QLatin1Char('m');
    }
    return QString::number(ms / 3'600'000) + QStringLiteral("h ") + twoDigits((ms / 60'000) % 60) + QLatin1Char('m');
}

int labelStride(qsizetype n)
{
    if (n < 13)
        return 1;
    if (n < 17)
        return 2;
    if (n < 32)
        return 3;
    // Rounds n / 12 up, so no more than twelve labels are written: 90 bars give 101 / 12 = 8, with
    // labels on bars 0, 8, … 88.
    return int(std::max<qsizetype>(1, (n + 11) / 12));
}

QString shareText(qint64 partMs, qint64 totalMs)
{
    const double p = totalMs >= 1 ? double(partMs) / double(totalMs) * 100.0 : 0.0;
    return fixedDecimals(p, 0) + QLatin1Char('%');
}

QString totalCaption(ReportRange range)
{
    return (QStringLiteral("Total: ") + rangeLabel(range)).toUpper();
}

double barHeight(qint64 ms, qint64 maxMs, double areaHeight, double minHeight)
{
    // One minute against a maximum of ten hours in 200 points would be 0.33 high; a minimum of 4
    // keeps it visible. A maximum of 0 is raised to 1 to avoid dividing by zero.
    return std::max(minHeight, double(ms) / double(std::max<qint64>(maxMs, 1)) * areaHeight);
}

ChartLayout chartLayout(const ReportData& report)
{
    ChartLayout chart;
    const qsizetype n = report.buckets.size();
    for (const Bucket& b : report.buckets)
        chart.maxMs = std::max(chart.maxMs, b.totalMs);
    // The same limit as in labelStride(): values appear only while every bar has its label.
    chart.showsBarValues = n < 13;
    chart.labelStride = labelStride(n);
    chart.stacksSegments = report.strategy == BucketStrategy::DailyWeekLabeled;
    chart.barSpacing = n <= 14 ? 4 : 1;
    for (qsizetype i = 0; i < n; ++i) {
        const Bucket& b = report.buckets[i];
        ChartBar bar;
        bar.id = b.id;
        bar.label = i % chart.labelStride == 0 ? b.label : QStringLiteral(" ");
        if (chart.showsBarValues)
            bar.valueText = formatReportDuration(b.totalMs);
        bar.totalMs = b.totalMs;
        // An empty bucket keeps a faint stub of 2 points, so its place on the axis can still be
        // seen.
        bar.minHeight = b.totalMs > 0 ? 4 : 2;
        bar.opacity = b.totalMs > 0 ? 1 : 0.15;
        // Walked backwards because the bar lists its segments from the top, which puts the
        // bucket's last segment first.
        if (chart.stacksSegments)
            for (auto s = b.segments.crbegin(); s != b.segments.crend(); ++s)
                bar.segments.append({s->tone, s->ms, b.totalMs > 0 ? 2.0 : 0.0});
        chart.bars.append(bar);
    }
    return chart;
}

TaskListView taskListView(const QList<TaskTotal>& byTask, bool showAllTasks)
{
    TaskListView view;
    if (showAllTasks || byTask.size() <= visibleTaskRows) {
        view.visible = byTask;
        return view;
    }
    // Takes the rows in the order given, so byTask has to arrive with the most important tasks
    // first. Nine tasks give six visible and three hidden.
    view.visible = byTask.first(visibleTaskRows);
    view.hiddenCount = byTask.size() - visibleTaskRows;
    view.showMoreText = QStringLiteral("Show %1 more tasks").arg(view.hiddenCount);
    return view;
}

QString filterLabel(const std::optional<QString>& selectedProjectId, const QHash<QString, TagModel>& tagsById)
{
    if (!selectedProjectId)
        return QStringLiteral("All projects");
    // Checked before the lookup, as this key stands for tasks without a project and not for a tag.
    if (*selectedProjectId == untaggedKey)
        return QStringLiteral("Untagged");
    const auto tag = tagsById.constFind(*selectedProjectId);
    return tag == tagsById.cend() ? QStringLiteral("All projects") : bidiIsolated(tag->name);
}
