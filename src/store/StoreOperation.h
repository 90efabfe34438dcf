#pragma once

#include "store/AppStore.h"

// What every operation on the records shares: the order it keeps (save →
// recompute → queue, in one transaction), the change stream's quiet window, the
// time now, and an entry's closing as the backend gets it.
class StoreOperation
{
public:
    StoreOperation(const StoreOperation&) = delete;
    StoreOperation& operator=(const StoreOperation&) = delete;

protected:
    explicit StoreOperation(AppStore& records);
    ~StoreOperation() = default;

    // One operation in the order every operation keeps: `change` edits and marks
    // the records (and may move the view), then the derived lists are recomputed,
    // then `queue` adds the outbox operations; records and operations commit in one
    // transaction. Defined in AppStoreSaveScope.h.
    template <typename Change, typename Queue> void saveRecomputeQueue(Change&& change, Queue&& queue);
    // The server's echo of this change must not start a pull while it is being sent.
    void suppressStream() const;
    QString timestampNow() const;
    void enqueueEntryClose(const TimeEntry& entry) const;

    AppStore& m_records;
    const AppStore::Dependencies& m_deps;
    // The records' lists, as the operations edit them.
    QList<TaskModel>& m_tasks;
    QList<TimeEntry>& m_timeEntries;
    QList<SwitchLog>& m_switchLogs;
    QList<TagModel>& m_tags;

private:
    // The outbox operations of one change reach its file in one write.
    std::optional<SyncOutbox::Batch> outboxBatch() const;
};
