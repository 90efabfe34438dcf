#pragma once

#include "net/Cancellation.h"
#include "platform/Clock.h"
#include "store/LiveTicker.h"
#include "store/PullMerge.h"
#include "store/Records.h"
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

// The central store: every task, time entry, switch record and project, their
// lookups by id and the running task, and the one transaction in which an
// operation saves, recomputes and queues. It owns what leans on it: the history
// read by span (`history`), the viewed days (`days`), the reconciler
// (`reconciler`), and the operations (`lifecycle`, `projects`, `merge`,
// `rollback`). Lives on the main thread.
// Every assignment of a published property emits its signal, changed or not;
// inside an operation the signals wait for its commit and then fire once each.
class AppStore : public QObject
{
    Q_OBJECT
    // Reads the past records into the store's lists and marks what they touched.
    friend class StoreHistory;
    // The operations: they edit the lists and mark what they changed, inside the
    // store's transaction.
    friend class StoreOperation;
    friend class TaskLifecycle;
    friend class StoreProjects;
    friend class StoreMerge;
    friend class SyncRollback;

public:
    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        Clock* clock = nullptr;
        TimeTick* timeTick = nullptr;
        // The sync layer. Without it the store changes only local state (some tests).
        SyncService* sync = nullptr;
        SyncOutbox* outbox = nullptr;
        // The change stream's quiet window, moved by every local change.
        SuppressionWindow* suppression = nullptr;
        // Without it no project is active and no dictionary is touched.
        DictionaryManager* dictionary = nullptr;
        // Server reconciliation: the session token decides whether the store pulls,
        // the change stream signals server changes, the system tells of wake,
        // activation and time-zone changes. Each may be absent (signed-out tests).
        TokenStore* tokens = nullptr;
        ChangeStream* stream = nullptr;
        SystemEvents* systemEvents = nullptr;
        // On "pendroSessionExpired" the session is cleared (the sign-in service's
        // step, which ends in `resetForSignOut`).
        NotificationCenter* notifications = nullptr;
        std::function<void()> clearSession;
        // The app maps its first window before the history is read: it calls
        // `start` once that frame is shown. Tests start at once.
        bool startLater = false;
        // Where long reads of the history run; none: Qt's global pool.
        QThreadPool* workers = nullptr;
    };

    static inline const QString tasksKey = QStringLiteral("pendro:tasks");
    static inline const QString entriesKey = QStringLiteral("pendro:timeEntries");
    static inline const QString logsKey = QStringLiteral("pendro:switchLogs");
    static inline const QString tagsKey = QStringLiteral("pendro:tags");
    // Set once the entries' and switch records' rows carry their place in time.
    static inline const QString rowStampsKey = QStringLiteral("pendro:recordStamps");
    // Entries and switch records carry the task they belong to beside their rows.
    static inline const QString rowOwnersKey = QStringLiteral("pendro:recordOwners");

    explicit AppStore(const Dependencies& deps, QObject* parent = nullptr);
    ~AppStore() override;

    // ---- published state ----
    const QList<TaskModel>& tasks() const { return m_tasks; }
    // The whole history: read from the file the first time it is asked for.
    const QList<TimeEntry>& timeEntries() const;
    const QList<SwitchLog>& switchLogs() const;
    // The entries and switch records in memory, without reading the rest of the history.
    const QList<TimeEntry>& loadedTimeEntries() const { return m_timeEntries; }
    const QList<SwitchLog>& loadedSwitchLogs() const { return m_switchLogs; }
    const QList<TagModel>& tags() const { return m_tags; }
    const TasksById& tasksById() const { return m_tasksById; }
    const QHash<QString, TagModel>& tagsById() const { return m_tagsById; }
    const std::optional<TaskModel>& activeTask() const { return m_activeTask; }

    // Reads the records and begins the store's work (timers, change stream, pulls).
    // Every operation starts it first, so nothing runs on a store not yet read.
    void start();
    bool isStarted() const { return m_started; }

    // ---- persistence ----
    // The launch reads the last days (`StoreHistory::load`); older records are read
    // by `ensureHistory`, which whatever needs them calls.
    void ensureHistory();
    // Writes one whole collection under its key. False (logged) when it did not reach the store.
    template <typename Record> bool save(const QString& key, const QList<Record>& records);

    // The past records read by the days asked for, and those kept aside unreadable.
    StoreHistory& history() const { return *m_history; }

    // ---- failed saves ----
    // What could not be saved, told and retried.
    UnsavedChanges& unsaved() const { return *m_unsaved; }
    // Writes whatever is still unsaved (the store's, its outbox's and the
    // dictionary's); true when nothing is left unsaved. Runs by itself every few
    // seconds after a failure.
    bool retrySave();

    // ---- derived lists ----
    // The lookups by id and the running task follow the records; `recomputed` then
    // tells the viewed days what changed since they last looked.
    void recomputeDerived();
    struct Touched
    {
        // Indices of the records an operation touched, unless everything is to be looked at again.
        QList<qsizetype> entries;
        QList<qsizetype> logs;
        QList<qsizetype> tasks;
        bool rebuild = true;
    };
    // The days on screen (what a recompute reads of the history first).
    void setViewedSpan(const QString& first, const QString& last);
    // The viewed day or range, its lists, navigation and totals.
    ViewedDays& days() const { return *m_days; }
    // Inside an operation: what only informs waits for `committed`.
    bool inOperation() const { return m_saveDepth > 0; }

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

Q_SIGNALS:
    void tasksChanged();
    void timeEntriesChanged();
    void switchLogsChanged();
    void tagsChanged();
    void tasksByIdChanged();
    void tagsByIdChanged();
    void activeTaskChanged();
    // For the viewed days: what the records' recompute found touched; the end of an
    // operation's commit.
    void recomputed(const AppStore::Touched& touched);
    void committed();

protected:
    // A collection replaced whole (a merge, sign-out): the next save writes what differs.
    template <typename Record> void replaceAll(QList<Record> v)
    {
        // A replacing history is compared with the whole history, unless it empties it.
        if constexpr (std::is_same_v<Record, TimeEntry> || std::is_same_v<Record, SwitchLog>)
            if (!v.isEmpty())
                ensureHistory();
        QList<Record>& list = std::get<QList<Record>&>(std::tie(m_tasks, m_timeEntries, m_switchLogs, m_tags));
        rows<Record>().replaced(list, v);
        m_touched.rebuild = true;
        if constexpr (std::is_same_v<Record, TaskModel>)
            m_tasksById.invalidate();
        if constexpr (std::is_same_v<Record, TimeEntry>)
            m_openEntriesKnown = false;
        list = std::move(v);
        if constexpr (std::is_same_v<Record, TaskModel>)
            inform(&AppStore::tasksChanged);
        else if constexpr (std::is_same_v<Record, TimeEntry>)
            inform(&AppStore::timeEntriesChanged);
        else if constexpr (std::is_same_v<Record, SwitchLog>)
            inform(&AppStore::switchLogsChanged);
        else
            inform(&AppStore::tagsChanged);
    }
    // The entries and switch records in memory replaced by a merge's, the history
    // not read staying as stored but for the records of removed tasks.
    void replaceLoadedHistory(QList<TimeEntry> entries, QList<SwitchLog> logs, const QSet<QString>& removedTaskIds);

    Dependencies m_deps;

private:
    // A published property's signal: now, or, inside an operation, once after its
    // commit. What only informs observers (views, counts, bindings) must never hold
    // the transaction open.
    using Notifier = void (AppStore::*)();
    void inform(Notifier signal);
    // The outermost operation has ended: what waited for it is told, each once.
    void informCommitted();

    // The saves of one operation: each changed collection is written once, all in
    // one defaults transaction. Scopes nest; the outermost one writes.
    enum Collection : quint8 { TasksCollection = 1, EntriesCollection = 2, LogsCollection = 4, TagsCollection = 8 };
    class SaveScope;
    // The record at `index` of a collection changes, or (an index at the end) the
    // record appended next; without an index the collection is saved whole.
    void markChanged(Collection c, qsizetype index = -1);
    // Removes the records of one of the store's collections that match, for the next save.
    template <typename Record, typename Pred> qsizetype removeRecords(QList<Record>& list, Pred pred)
    {
        if constexpr (std::is_same_v<Record, TimeEntry> || std::is_same_v<Record, SwitchLog>)
            ensureHistory();
        return removeLoadedRecords(list, pred);
    }
    // The same among the records in memory only: rows not read stay as stored.
    template <typename Record, typename Pred> qsizetype removeLoadedRecords(QList<Record>& list, Pred pred)
    {
        m_changed |= std::is_same_v<Record, TaskModel>   ? TasksCollection
                     : std::is_same_v<Record, TimeEntry> ? EntriesCollection
                     : std::is_same_v<Record, SwitchLog> ? LogsCollection
                                                         : TagsCollection;
        m_touched.rebuild = true;
        m_openEntriesKnown = false;
        if constexpr (std::is_same_v<Record, TaskModel>)
            m_tasksById.invalidate();
        return rows<Record>().removeIf(list, pred);
    }
    // One entry or switch record by its id, also when it is not read yet.
    template <typename Record> void removeRecordById(QList<Record>& list, const QString& id)
    {
        if (removeLoadedRecords(list, [&](const Record& r) { return r.id == id; }) == 0 && !rows<Record>().complete())
            rows<Record>().removeStored(id);
    }
    // A task's entries and the switch records to it, also those not read yet (a
    // record that names the task only as where a switch came from stays).
    void removeRecordsOf(const QString& taskId)
    {
        removeLoadedRecords(m_timeEntries, [&](const TimeEntry& e) { return e.taskId == taskId; });
        rows<TimeEntry>().removeOwned({taskId});
        removeLoadedRecords(m_switchLogs, [&](const SwitchLog& l) { return l.toTaskId == taskId; });
        rows<SwitchLog>().removeOwned({taskId});
    }
    // Writes what is pending of every collection; false when a write failed.
    bool saveChanged();
    void saveCommitted(bool ok);
    template <typename Record> StoredRows<Record>& rows() { return std::get<StoredRows<Record>>(m_rows); }

    // published, in declaration order
    QList<TaskModel> m_tasks;
    QList<TimeEntry> m_timeEntries;
    QList<SwitchLog> m_switchLogs;
    QList<TagModel> m_tags;
    TasksById m_tasksById{m_tasks};
    QHash<QString, TagModel> m_tagsById;
    std::optional<TaskModel> m_activeTask;

    // plain
    bool m_started = false;
    // Records from this instant on (and every open entry) are in memory; older ones
    // once the history is loaded. The margin lets the viewed day move back a little.
    static constexpr int historyMarginDays = 2;
    qint64 m_recentSince = 0;
    LiveTicker m_liveTicker{*m_deps.clock, *m_deps.timeTick, [this] { return m_activeTask.has_value(); }};
    QSet<QString> m_deletedTaskIds;
    int m_saveDepth = 0;
    quint8 m_changed = 0;
    // What the derived lists must look at again: touched indices, or everything.
    Touched m_touched;
    qsizetype m_activeIndex = -1;
    QString m_derivedViewKey;
    QString m_viewFirst;
    QString m_viewLast;
    // Where the open entries are (known until entries are removed or replaced), and
    // the entries the operation under way has closed (`TaskLifecycle` keeps them).
    QList<qsizetype> m_openEntries;
    bool m_openEntriesKnown = false;
    QList<TimeEntry> m_closedNow;
    // The signals and the shared clock's move that wait for the operation's commit.
    QList<Notifier> m_informing;
    std::optional<QDateTime> m_tickAfterCommit;
    std::tuple<StoredRows<TaskModel>, StoredRows<TimeEntry>, StoredRows<SwitchLog>, StoredRows<TagModel>> m_rows{
        StoredRows<TaskModel>(tasksKey), StoredRows<TimeEntry>(entriesKey), StoredRows<SwitchLog>(logsKey),
        StoredRows<TagModel>(tagsKey)};

    std::unique_ptr<UnsavedChanges> m_unsaved;

    std::unique_ptr<StoreHistory> m_history;
    std::unique_ptr<ViewedDays> m_days;
    std::unique_ptr<TaskLifecycle> m_lifecycle;
    std::unique_ptr<StoreProjects> m_projects;
    std::unique_ptr<StoreMerge> m_merge;
    std::unique_ptr<SyncRollback> m_rollback;
    // Stopped (its timer, pulls and stream) before anything else of the store goes.
    std::unique_ptr<StoreReconciler> m_reconciler;
};
