#pragma once

#include "store/Records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The four synced collections, as the store holds them or as a pull brings them.
struct RecordSet
{
    QList<TaskModel> tasks;
    QList<TimeEntry> timeEntries;
    QList<SwitchLog> switchLogs;
    QList<TagModel> tags;

    friend bool operator==(const RecordSet&, const RecordSet&) = default;
};

// A span of day keys, both ends included.
struct DayRange
{
    QString from;
    QString to;

    friend bool operator==(const DayRange&, const DayRange&) = default;
};

// Decides, record by record, whether the server's copy or the local one survives
// a pull. A record with a queued outbox operation, or changed here since the
// pull's request went out, keeps its local version; a task
// the server marks "deleted", or deleted here, takes its entries and switch records
// along; a local record the answer lacks is dropped only where the pull covers it
// (the days of a ranged pull; for a whole pull today's entries and switch records,
// open tasks changed within the last 167 hours and tasks no entry refers to).
struct PullMerge
{
    struct Input
    {
        RecordSet local;
        QSet<QString> deletedTaskIds; // tasks deleted here since launch
        RecordSet server;
        QSet<QString> pending;         // entity ids queued, or queued since the request went out
        std::optional<DayRange> range; // none: a whole pull
        qint64 nowMs = 0;
        QTimeZone zone;
        // Tasks that local entries not in `local` refer to (the history not read:
        // `local` then holds every task and the entries and switch records of
        // the days the pull covers, and the rest stays as stored).
        QSet<QString> tasksWithStoredEntries;
    };

    struct Result
    {
        RecordSet merged;
        QSet<QString> deletedTaskIds; // the tombstones left
        QStringList stoppedTaskIds;   // running tasks stopped so that one runs: their entries are still open
        QSet<QString> removedTaskIds; // tasks gone: their entries and switch records go too, also those not in `local`
    };

    static constexpr qint64 recentTaskWindowMs = qint64(167) * 3600 * 1000;

    static Result merge(const Input& input);
};
