/*
 * Checks how a computed report becomes what the page shows: duration and percent texts, chart
 * bars, the shortened task list and the filter's name. Tables of inputs sit on both sides of each
 * limit. The bar test sends real entries through computeReport before chartLayout, while the
 * others make the rows or buckets they need by hand. The one test that changes the process's
 * locale puts it back when it ends.
 */
#include "reports/ReportPresentation.h"
#include "ReportFixtures.h"
#include "reports/ReportComputation.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <clocale>

namespace {

// The process's C locale set to one that writes a decimal comma, for one test.
class GermanNumbers
{
public:
    // The old name is copied into a string first, because a later setlocale call may overwrite the
    // text the earlier one returned.
    GermanNumbers() : m_old(std::setlocale(LC_ALL, nullptr)) { m_active = std::setlocale(LC_ALL, "de_DE.UTF-8"); }
    ~GermanNumbers() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool active() const { return m_active != nullptr; }

private:
    std::string m_old;
    // Null when the machine lacks the locale; setlocale then changes nothing and the test runs in
    // the locale already set.
    const char* m_active = nullptr;
};

QList<TaskTotal> tasks(int n)
{
    QList<TaskTotal> rows;
    for (int i = 0; i < n; ++i)
        rows.append({QString::number(i), QStringLiteral("Task %1").arg(i), i, 1000 - i});
    return rows;
}

} // namespace

TEST(ReportPresentation, DurationsWithoutSeconds)
{
    // Seconds are cut, not rounded: 3'725'000 ms is 1h 2m 5s and shows "1h 02m". Minutes are
    // padded to two digits only after an hour part.
    const std::pair<qint64, const char*> cases[] = {{-5, "0m"},
                                                    {0, "0m"},
                                                    {59'999, "0m"},
                                                    {60'000, "1m"},
                                                    {3'599'999, "59m"},
                                                    {3'600'000, "1h 00m"},
                                                    {3'725'000, "1h 02m"},
                                                    {37'815'000, "10h 30m"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(formatReportDuration(ms), text) << ms;
}

TEST(ReportPresentation, SharesAreWholePercentsInAnyLocale)
{
    GermanNumbers german; // where the machine has it
    // 125 of 1000 is 12.5 and goes down to the even 12, while 135 is 13.5 and goes up to 14. A
    // total of zero gives "0%".
    const std::tuple<qint64, qint64, const char*> cases[] = {
        {125, 1000, "12%"}, // a half rounds to even, as "%.0f" does
        {135, 1000, "14%"}, {1, 3, "33%"}, {2, 3, "67%"}, {5, 0, "0%"}, {1000, 1000, "100%"}};
    for (const auto& [part, total, text] : cases)
        EXPECT_EQ(shareText(part, total), text) << part << "/" << total;
}

TEST(ReportPresentation, LabelThinningValuesAndSpacing)
{
    struct Case
    {
        int buckets;
        int stride;
        bool values;
        int spacing;
    };
    // Neighbouring counts pin each step. From 12 to 13 buckets every second label goes and the bar
    // values disappear; from 14 to 15 the spacing drops to 1. The stride grows again at 17, 37 and
    // 49.
    const Case cases[] = {{1, 1, true, 4},   {12, 1, true, 4},  {13, 2, false, 4}, {14, 2, false, 4}, {15, 2, false, 1},
                          {16, 2, false, 1}, {17, 3, false, 1}, {24, 3, false, 1}, {31, 3, false, 1}, {32, 3, false, 1},
                          {36, 3, false, 1}, {37, 4, false, 1}, {48, 4, false, 1}, {49, 5, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buckets);
        ReportData r;
        for (int i = 0; i < c.buckets; ++i)
            r.buckets.append({QString::number(i), QStringLiteral("L%1").arg(i), 0, {}, {}, {}});
        const ChartLayout chart = chartLayout(r);
        EXPECT_EQ(chart.labelStride, c.stride);
        EXPECT_EQ(chart.showsBarValues, c.values);
        EXPECT_EQ(chart.barSpacing, c.spacing);
        // A skipped label is a single space, not an empty string. With 13 buckets and a stride of
        // 2, L0, L2 and so on up to L12 remain.
        for (int i = 0; i < c.buckets; ++i)
            EXPECT_EQ(chart.bars[i].label, i % c.stride == 0 ? QStringLiteral("L%1").arg(i) : QStringLiteral(" "));
    }
}

TEST(ReportPresentation, BarsAndStackedSegments)
{
    // The first day holds 8 h of A and 3 s of B, the second 30 s of A, and the third stays empty.
    const QList<TimeEntry> entries = {
        finishedEntry("1", "A", "2025-03-10T09:00:00Z", "x", 8 * 3'600'000),
        finishedEntry("2", "B", "2025-03-10T18:00:00Z", "x", 3'000),
        finishedEntry("3", "A", "2025-03-11T09:00:00Z", "x", 30'000),
    };
    const QList<TaskModel> tasks{task("A", "a", {}, 1), task("B", "b", {}, 7)};
    const auto r = computeReport(entries, TasksById(tasks), {}, {"2025-03-10", "2025-03-12", ReportRange::Custom, {}},
                                 QDateTime(QDate(2025, 3, 12), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc());
    const ChartLayout chart = chartLayout(r);
    EXPECT_EQ(chart.maxMs, 8 * 3'600'000 + 3'000);
    EXPECT_TRUE(chart.stacksSegments);
    // The largest segment sits at the bottom, so it comes last from the top.
    ASSERT_EQ(chart.bars[0].segments.size(), 2);
    EXPECT_EQ(chart.bars[0].segments[0].tone, "plum");
    EXPECT_EQ(chart.bars[0].segments[1].tone, "sage");
    // 3 s against a maximum of 28'803'000 ms would be about 0.01 of 120 points, so the segment's
    // minimum of 2 decides.
    EXPECT_EQ(barHeight(chart.bars[0].segments[0].ms, chart.maxMs, 120, chart.bars[0].segments[0].minHeight), 2);
    // 30 s against 8 h: at least 4 points, fully drawn; an empty day a faint 2-point stub.
    EXPECT_EQ(barHeight(chart.bars[1].totalMs, chart.maxMs, 120, chart.bars[1].minHeight), 4);
    EXPECT_EQ(chart.bars[1].opacity, 1);
    EXPECT_EQ(chart.bars[2].minHeight, 2);
    EXPECT_EQ(chart.bars[2].opacity, 0.15);
    EXPECT_EQ(chart.bars[2].valueText, "0m");
    EXPECT_DOUBLE_EQ(barHeight(chart.maxMs, chart.maxMs, 120, 4), 120);

    // With no bars the maximum is 1 rather than 0, so a height taken as a share of it never
    // divides by zero.
    EXPECT_EQ(chartLayout(ReportData{}).maxMs, 1);
    EXPECT_TRUE(chartLayout(ReportData{}).bars.isEmpty());
}

TEST(ReportPresentation, TaskListShowsSixUntilAskedForAll)
{
    const std::tuple<int, bool, qsizetype, qsizetype, const char*> cases[] = {{6, false, 6, 0, ""},
                                                                              {7, false, 6, 1, "Show 1 more tasks"},
                                                                              {7, true, 7, 0, ""},
                                                                              {10, false, 6, 4, "Show 4 more tasks"}};
    for (const auto& [count, showAll, visible, hidden, text] : cases) {
        SCOPED_TRACE(count);
        const TaskListView view = taskListView(tasks(count), showAll);
        EXPECT_EQ(view.visible.size(), visible);
        EXPECT_EQ(view.hiddenCount, hidden);
        EXPECT_EQ(view.showMoreText, text);
    }
    EXPECT_EQ(totalCaption(ReportRange::Half), "TOTAL: HALF YEAR");
}

TEST(ReportPresentation, FilterLabel)
{
    const auto tags = byId(QList<TagModel>{tag("P1", "Client")});
    EXPECT_EQ(filterLabel(std::nullopt, tags), "All projects");
    EXPECT_EQ(filterLabel(untaggedKey, tags), "Untagged");
    EXPECT_EQ(filterLabel(QStringLiteral("P1"), tags), "Client");
    // A key with no tag behind it reads the same as no filter at all.
    EXPECT_EQ(filterLabel(QStringLiteral("P9"), tags), "All projects");
}
