#pragma once

#include "reports/ReportData.h"
#include "store/Records.h"
#include "store/TasksById.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

// The report of a period, computed from the store's records. Pure: the same
// inputs give the same report. Day, hour and month arithmetic happens on QDate in
// `zone`, so a 23- or 25-hour day is one day.
struct ReportQuery
{
    QString from; // first day key, included
    QString to;   // last day key, included
    ReportRange range = ReportRange::Month;
    std::optional<QString> selectedProjectId; // a project id, untaggedKey, or none for all
};

// Every entry counts `elapsedMs` at `now`, as its exported row does.
ReportData computeReport(const QList<TimeEntry>& entries, const TasksById& tasksById,
                         const QHash<QString, TagModel>& tagsById, const ReportQuery& query, const QDateTime& now,
                         const QTimeZone& zone);

BucketStrategy bucketStrategy(ReportRange range, qint64 spanDays);
QString breakdownTitle(ReportRange range, qint64 spanDays);

bool entryPassesProjectFilter(const QString& taskId, const TasksById& tasksById,
                              const std::optional<QString>& selectedProjectId);

// Days from `from` to `to`, both counted; an unreadable key stands for today in `zone`.
qint64 spanDays(const QString& from, const QString& to, const QTimeZone& zone);
