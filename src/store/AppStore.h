#pragma once

#include "net/Cancellation.h"
#include "platform/Clock.h"
#include "store/LiveTicker.h"
#include "store/PullMerge.h"
#include "store/Records.h"
#include "store/StoreDependencies.h"
#include "store/StoreRecords.h"
#include "store/StoredRows.h"
#include "store/SyncOutbox.h"
#include "store/TaskLogEntry.h"
#include "store/TasksById.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class Clock;
class DictionaryManager;
class NotificationCenter;
class ChangeStream;
struct SyncPullResponse;
class SystemEvents;
class TokenStore;
class SuppressionWindow;
class StoreHistory;
class StoreMerge;
class StoreProjects;
class StoreReconciler;
class SyncRollback;
class SyncService;
class TaskLifecycle;
class TimeTick;
class UnsavedChanges;
class ViewedDays;
class QThreadPool;
class UserDefaults;

// The façade the views and services hold: the records (`records`) and what leans
// on them, each owned here: the history read by span (`history`), the viewed days
// (`days`), the reconciler (`reconciler`), and the operations (`lifecycle`,
// `projects`, `merge`, `rollback`). The parts are handed the records and each
// other; none knows this class. What changes is told by the part that owns it
// (the records' lists by `records`, the view by `days`): this class tells nothing
// itself. Lives on the main thread.
class AppStore : public QObject
{
    Q_OBJECT

public:
    using Dependencies = StoreDependencies;

    explicit AppStore(const Dependencies& deps, QObject* parent = nullptr);
    ~AppStore() override;

    // ---- published state (the records') ----
    const QList<TaskModel>& tasks() const { return m_records->list<TaskModel>(); }
    // The whole history: read from the file the first time it is asked for.
    const QList<TimeEntry>& timeEntries() const;
    const QList<SwitchLog>& switchLogs() const;
    // The entries and switch records in memory, without reading the rest of the history.
    const QList<TimeEntry>& loadedTimeEntries() const { return m_records->list<TimeEntry>(); }
    const QList<SwitchLog>& loadedSwitchLogs() const { return m_records->list<SwitchLog>(); }
    const QList<TagModel>& tags() const { return m_records->list<TagModel>(); }
    const TasksById& tasksById() const { return m_records->tasksById(); }
    const QHash<QString, TagModel>& tagsById() const { return m_records->tagsById(); }
    const std::optional<TaskModel>& activeTask() const { return m_records->activeTask(); }
    // The records, their stored rows and their transaction.
    StoreRecords& records() const { return *m_records; }

    // Reads the records and begins the store's work (timers, change stream, pulls).
    // Every operation starts it first, so nothing runs on a store not yet read.
    void start() { m_records->start(); }
    bool isStarted() const { return m_records->isStarted(); }

    // ---- persistence ----
    // The launch reads the last days (`StoreHistory::load`); older records are read
    // by `ensureHistory`, which whatever needs them calls.
    void ensureHistory() { m_records->ensureWhole(); }
    // Writes one whole collection under its key. False (logged) when it did not reach the store.
    template <typename Record> bool save(const QString& key, const QList<Record>& records)
    {
        return m_records->save(key, records);
    }

    // The past records read by the days asked for, and those kept aside unreadable.
    StoreHistory& history() const { return *m_history; }

    // ---- failed saves ----
    // What could not be saved, told and retried.
    UnsavedChanges& unsaved() const { return m_records->unsaved(); }
    // Writes whatever is still unsaved (the store's, its outbox's and the
    // dictionary's); true when nothing is left unsaved. Runs by itself every few
    // seconds after a failure.
    bool retrySave() { return m_records->retrySave(); }

    // ---- derived lists ----
    // The lookups by id and the running task follow the records; the viewed days
    // hear what changed since they last looked.
    void recomputeDerived() { m_records->recompute(); }
    // The days on screen (what a recompute reads of the history first).
    void setViewedSpan(const QString& first, const QString& last) { m_records->setViewedSpan(first, last); }
    // The viewed day or range, its lists, navigation and totals.
    ViewedDays& days() const { return *m_days; }
    // Inside an operation: what only informs waits for `committed`.
    bool inOperation() const { return m_records->inOperation(); }

    QString todayKey() const;

    // ---- keeping in step with the server and the calendar ----
    // Pulls, the change stream, wake and activation, and the day rollover.
    StoreReconciler& reconciler() { return *m_reconciler; }
    // A pull's answer merged into the records.
    StoreMerge& merge() const { return *m_merge; }

    // The beats of the running time on screen.
    LiveTicker& liveTicker() { return m_liveTicker; }

    // ---- operations ----
    // Starting, switching, stopping, completing and deleting tasks.
    TaskLifecycle& lifecycle() const { return *m_lifecycle; }
    // Creating, deleting and assigning projects.
    StoreProjects& projects() const { return *m_projects; }
    // Undo for the sync layer: a refused creation taken back, the sign-out reset.
    SyncRollback& rollback() const { return *m_rollback; }

private:
    // The records' first read, then the timers, the outbox's hooks and the reconciler.
    void begin();

    Dependencies m_deps;
    std::unique_ptr<StoreRecords> m_records;
    LiveTicker m_liveTicker{*m_deps.clock, *m_deps.timeTick, [this] { return m_records->activeTask().has_value(); }};

    std::unique_ptr<StoreHistory> m_history;
    std::unique_ptr<ViewedDays> m_days;
    std::unique_ptr<StoreProjects> m_projects;
    std::unique_ptr<TaskLifecycle> m_lifecycle;
    std::unique_ptr<StoreMerge> m_merge;
    // Stopped (its timer, pulls and stream) before anything else of the store goes.
    std::unique_ptr<StoreReconciler> m_reconciler;
    std::unique_ptr<SyncRollback> m_rollback;
};
