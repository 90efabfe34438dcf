#pragma once

#include "store/Records.h"

#include <QList>
#include <QString>
#include <array>

#include <optional>

// One computed report and the vocabulary it is made of. Durations are whole
// milliseconds; day keys are "yyyy-MM-dd".

// The grouping key and filter value of the tasks that have no project.
inline const QString untaggedKey = QStringLiteral("__untagged__");

enum class ReportRange { Month, Quarter, Half, Year, Custom };

QString rangeRawValue(ReportRange range); // "month", "quarter", …
std::optional<ReportRange> rangeFromRawValue(const QString& raw);
QString rangeLabel(ReportRange range); // "Month", "Half Year", …

enum class BucketStrategy { Hourly, DailyWeekLabeled, DailyDayLabeled, Weekly, Monthly };

struct BucketSegment
{
    QString tone;
    qint64 ms = 0;
    friend bool operator==(const BucketSegment&, const BucketSegment&) = default;
};

struct Bucket
{
    QString id;
    QString label;
    qint64 totalMs = 0;
    QString from;
    QString to;
    QList<BucketSegment> segments;
    friend bool operator==(const Bucket&, const Bucket&) = default;
};

struct TagTotal
{
    std::optional<QString> tagId; // none for the tasks without a project
    QString tagName;
    qint64 colorIndex = 0;
    qint64 totalMs = 0;
    friend bool operator==(const TagTotal&, const TagTotal&) = default;
};

struct TaskTotal
{
    QString taskId;
    QString title;
    qint64 colorIndex = 0;
    qint64 totalMs = 0;
    friend bool operator==(const TaskTotal&, const TaskTotal&) = default;
};

struct ReportData
{
    QList<TimeEntry> entries;
    qint64 totalMs = 0;
    QList<Bucket> buckets;
    QList<TagTotal> byTag;
    QList<TaskTotal> byTask;
    qint64 spanDays = 0;
    BucketStrategy strategy = BucketStrategy::DailyDayLabeled;
};

// The name of the tone a colour index stands for, as the chart's segments carry it.
QString toneName(qint64 colorIndex);
