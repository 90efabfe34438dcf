#pragma once

#include "reports/ReportComputation.h"
#include "store/EntrySpan.h"

#include <optional>

// One computation of the reports page, on any thread: the fingerprint of the
// store's records and, unless it equals `unlessFingerprint`, the report. It works
// on its own copies, so the store may change (or go) meanwhile.
struct ReportJob
{
    EntrySpan history;
    QList<TaskModel> tasks;
    QList<TagModel> tags;
    ReportQuery query;
    QDateTime now;
    QTimeZone zone;
    std::optional<quint64> unlessFingerprint;
};

struct ReportOutcome
{
    quint64 fingerprint = 0;
    std::optional<ReportData> report; // none when the fingerprint was unchanged
};

ReportOutcome runReportJob(const ReportJob& job);

// A hash of every field of the records that a report reads: tasks, projects and
// the entries in memory (the rest of the history changes only through them).
quint64 recordsFingerprint(const QList<TaskModel>& tasks, const QList<TagModel>& tags, const QList<TimeEntry>& entries);
