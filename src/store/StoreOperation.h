#pragma once

#include "store/StoreRecords.h"
#include "store/SyncOutbox.h"

// What every operation on the records shares: the order it keeps (save →
// recompute → queue, in one transaction), the change stream's quiet window, the
// time now, and an entry's closing as the backend gets it.
class StoreOperation
{
public:
    StoreOperation(const StoreOperation&) = delete;
    StoreOperation& operator=(const StoreOperation&) = delete;

protected:
    StoreOperation(StoreRecords& records, const StoreDependencies& deps);
    ~StoreOperation() = default;

    // One operation in the order every operation keeps: `change` edits and marks
    // the records (and may move the view), then the derived lists are recomputed,
    // then `queue` adds the outbox operations; records and operations commit in one
    // transaction.
    template <typename Change, typename Queue> void saveRecomputeQueue(Change&& change, Queue&& queue)
    {
        StoreRecords::SaveScope operation(m_records);
        const auto batch = outboxBatch(); // after the scope: its rows are written before the commit
        change();
        m_records.recompute();
        queue();
    }
    // The server's echo of this change must not start a pull while it is being sent.
    void suppressStream() const;
    QString timestampNow() const;
    void enqueueEntryClose(const TimeEntry& entry) const;

    StoreRecords& m_records;
    const StoreDependencies& m_deps;
    // The records' lists, as the operations edit them.
    QList<TaskModel>& m_tasks;
    QList<TimeEntry>& m_timeEntries;
    QList<SwitchLog>& m_switchLogs;
    QList<TagModel>& m_tags;

private:
    // The outbox operations of one change reach its file in one write.
    std::optional<SyncOutbox::Batch> outboxBatch() const;
};
