#pragma once

#include "reports/ReportData.h"
#include "store/Records.h"

#include <QHash>

// What the chart and the two lists show of a report: pure functions, so the views
// only bind.

// "0m", "59m", "1h 00m", "10h 30m": whole minutes, no seconds.
QString formatReportDuration(qint64 ms);

// Every how many bars a label is written, for `bucketCount` bars.
int labelStride(qsizetype bucketCount);

// A project's share of the total as whole percents ("12%"); 0% when the total is below 1 ms.
QString shareText(qint64 partMs, qint64 totalMs);

// "TOTAL: MONTH" style caption of the total card.
QString totalCaption(ReportRange range);

struct ChartSegment
{
    QString tone;
    qint64 ms = 0;
    double minHeight = 0; // points
};

struct ChartBar
{
    QString id;
    QString label;     // " " on the bars between written labels, so all keep one height
    QString valueText; // empty while the chart shows no values
    qint64 totalMs = 0;
    double minHeight = 2; // points
    double opacity = 1;
    QList<ChartSegment> segments; // stacked bars only, top first
};

struct ChartLayout
{
    qint64 maxMs = 1;
    bool showsBarValues = false;
    int labelStride = 1;
    bool stacksSegments = false;
    int barSpacing = 4;
    QList<ChartBar> bars;
};

ChartLayout chartLayout(const ReportData& report);

// Height of a bar or segment of `ms` in an area `areaHeight` points high, never below its minimum.
double barHeight(qint64 ms, qint64 maxMs, double areaHeight, double minHeight);

struct TaskListView
{
    QList<TaskTotal> visible;
    qsizetype hiddenCount = 0; // rows behind the button; 0 when there is no button
    QString showMoreText;      // "Show 3 more tasks"
};

// The By task list: the first six rows until the user asks for all.
TaskListView taskListView(const QList<TaskTotal>& byTask, bool showAllTasks);

// The project filter field's text: "All projects", "Untagged" or the project's name.
QString filterLabel(const std::optional<QString>& selectedProjectId, const QHash<QString, TagModel>& tagsById);
