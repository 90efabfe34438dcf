#pragma once

#include "store/StoreOperation.h"

// Merges a pull's answer into the records, in one operation with the closings it
// queues, after reading the stored days it falls on (`AppStore::merge`).
class StoreMerge : public StoreOperation
{
public:
    explicit StoreMerge(AppStore& records) : StoreOperation(records) {}

    // Merges one answer (`range` none for a whole pull); `pendingSnapshot` holds the
    // records changed here since the request was sent, or queued then (its
    // `SyncOutbox::ChangeMark`): the answer may predate them.
    void applyPull(const SyncPullResponse& response, const std::optional<DayRange>& range,
                   const QSet<QString>& pendingSnapshot);

private:
    QSet<QString> pendingEntityIds() const;
    QStringList unansweredTasks(const SyncPullResponse& response, const QSet<QString>& pending) const;
    // The stored days that an answer's records (and `range`) fall on join the records
    // in memory before the merge: it then compares with them and writes only what
    // changed. True when the days from `first` to `last` are in memory but not all the history.
    bool readHistoryFor(const SyncPullResponse& response, const std::optional<DayRange>& range, const QString& first,
                        const QString& last);
    // A task the merge stopped stops as the stop button would: its open entries end
    // now, instead of running on uncounted by anyone.
    QList<TaskModel> stopMergedTasks(const QStringList& taskIds);
};
