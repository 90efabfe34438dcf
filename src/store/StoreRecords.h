#pragma once

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/Records.h"
#include "store/StoreDependencies.h"
#include "store/StoredRows.h"
#include "store/TasksById.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class UnsavedChanges;

// The records (tasks, time entries, switch records, projects), their stored rows,
// their lookups by id and the running task, and the one transaction in which a
// change to them is saved and its observers told.
// Every assignment of a published list emits its signal, changed or not; inside an
// operation the signals wait for its commit and then fire once each.
class StoreRecords : public QObject
{
    Q_OBJECT

public:
    // What the owner does for the records, which know nothing of who reads them in:
    // read them before their first change (`start`), and read the viewed days not in
    // memory before a recompute (`readViewed`).
    struct Reading
    {
        std::function<void()> start;
        std::function<void(const QString& first, const QString& last)> readViewed;
    };
    StoreRecords(const StoreDependencies& deps, Reading reading);
    ~StoreRecords() override;

    // ---- the lists ----
    // The entries and switch records are those in memory (`ensureWhole` reads the rest).
    template <typename Record> const QList<Record>& list() const
    {
        return const_cast<StoreRecords*>(this)->list<Record>();
    }
    // For an operation's change, which it marks (`markChanged`) and saves in a `SaveScope`.
    template <typename Record> QList<Record>& list()
    {
        return std::get<QList<Record>&>(std::tie(m_tasks, m_timeEntries, m_switchLogs, m_tags));
    }
    const TasksById& tasksById() const { return m_tasksById; }
    const QHash<QString, TagModel>& tagsById() const { return m_tagsById; }
    const std::optional<TaskModel>& activeTask() const { return m_activeTask; }
    // The ids of tasks deleted here, which a pull must not bring back.
    QSet<QString>& deletedTaskIds() { return m_deletedTaskIds; }

    // Reads the records (the owner's `start`), once; every operation calls it first.
    void start();
    bool isStarted() const { return m_started; }
    // Every entry and switch record is in memory.
    bool isWholeRead() const;
    // Reads the entries and switch records not in memory yet.
    void ensureWhole();
    // Records joined the lists (read from the file): where the open entries are is
    // found again and, with `indicesMoved`, the derived lists look at everything again.
    void recordsJoined(bool indicesMoved);
    // The lists were read anew (the launch): each is told, and everything looked at again.
    void reread();

    // ---- the transaction ----
    // The saves of one operation: each changed collection is written once, all in
    // one defaults transaction. Scopes nest; the outermost one writes.
    enum Collection : quint8 { TasksCollection = 1, EntriesCollection = 2, LogsCollection = 4, TagsCollection = 8 };
    class SaveScope;
    // Inside an operation: what only informs waits for `committed`.
    bool inOperation() const { return m_saveDepth > 0; }
    // The record at `index` of a collection changes, or (an index at the end) the
    // record appended next; without an index the collection is saved whole.
    void markChanged(Collection c, qsizetype index = -1);
    // Writes one whole collection under its key. False (logged) when it did not reach the store.
    template <typename Record> bool save(const QString& key, const QList<Record>& records);
    // Writes whatever is still unsaved (the records', the outbox's and the
    // dictionary's); true when nothing is left unsaved.
    bool retrySave();
    // What could not be saved, told and retried.
    UnsavedChanges& unsaved() const { return *m_unsaved; }
    // The shared clock moves to `at` now, or, inside an operation, once it commits.
    void moveClock(const QDateTime& at);
    template <typename Record> StoredRows<Record>& rows() { return std::get<StoredRows<Record>>(m_rows); }

    // A collection replaced whole (a merge, sign-out): the next save writes what differs.
    template <typename Record> void replaceAll(QList<Record> v)
    {
        // A replacing history is compared with the whole history, unless it empties it.
        if constexpr (std::is_same_v<Record, TimeEntry> || std::is_same_v<Record, SwitchLog>)
            if (!v.isEmpty())
                ensureWhole();
        QList<Record>& records = list<Record>();
        rows<Record>().replaced(records, v);
        m_touched.rebuild = true;
        if constexpr (std::is_same_v<Record, TaskModel>)
            m_tasksById.invalidate();
        if constexpr (std::is_same_v<Record, TimeEntry>)
            m_openEntriesKnown = false;
        records = std::move(v);
        if constexpr (std::is_same_v<Record, TaskModel>)
            inform(&StoreRecords::tasksChanged);
        else if constexpr (std::is_same_v<Record, TimeEntry>)
            inform(&StoreRecords::timeEntriesChanged);
        else if constexpr (std::is_same_v<Record, SwitchLog>)
            inform(&StoreRecords::switchLogsChanged);
        else
            inform(&StoreRecords::tagsChanged);
    }
    // The entries and switch records in memory replaced by a merge's, the history
    // not read staying as stored but for the records of removed tasks.
    void replaceLoadedHistory(QList<TimeEntry> entries, QList<SwitchLog> logs, const QSet<QString>& removedTaskIds);
    // Removes the records of a collection that match, for the next save.
    template <typename Record, typename Pred> qsizetype removeRecords(Pred pred)
    {
        if constexpr (std::is_same_v<Record, TimeEntry> || std::is_same_v<Record, SwitchLog>)
            ensureWhole();
        return removeLoadedRecords<Record>(pred);
    }
    // The same among the records in memory only: rows not read stay as stored.
    template <typename Record, typename Pred> qsizetype removeLoadedRecords(Pred pred)
    {
        m_changed |= std::is_same_v<Record, TaskModel>   ? TasksCollection
                     : std::is_same_v<Record, TimeEntry> ? EntriesCollection
                     : std::is_same_v<Record, SwitchLog> ? LogsCollection
                                                         : TagsCollection;
        m_touched.rebuild = true;
        m_openEntriesKnown = false;
        if constexpr (std::is_same_v<Record, TaskModel>)
            m_tasksById.invalidate();
        return rows<Record>().removeIf(list<Record>(), pred);
    }
    // One entry or switch record by its id, also when it is not read yet.
    template <typename Record> void removeRecordById(const QString& id)
    {
        if (removeLoadedRecords<Record>([&](const Record& r) { return r.id == id; }) == 0 && !rows<Record>().complete())
            rows<Record>().removeStored(id);
    }
    // A task's entries and the switch records to it, also those not read yet (a
    // record that names the task only as where a switch came from stays).
    void removeRecordsOf(const QString& taskId);

    // ---- open entries ----
    // Where the open entries are: found once, then kept as entries open and close.
    const QList<qsizetype>& openEntries();
    // The entry appended next at `index` is open.
    void entryOpened(qsizetype index);
    // The entry at `index` was closed by the operation under way (`closedNow`).
    void entryClosed(qsizetype index);
    // The entries the operation under way has closed, in the order it closed them.
    const QList<TimeEntry>& closedNow() const { return m_closedNow; }

    // ---- derived lists ----
    struct Touched
    {
        // Indices of the records an operation touched, unless everything is to be looked at again.
        QList<qsizetype> entries;
        QList<qsizetype> logs;
        QList<qsizetype> tasks;
        bool rebuild = true;
    };
    // The days on screen (what a recompute reads first), first and last.
    void setViewedSpan(const QString& first, const QString& last);
    std::pair<QString, QString> viewedSpan() const { return {m_viewFirst, m_viewLast}; }
    // The viewed lists match the records in memory as the view of `viewKey` shows them.
    bool viewedListsCurrent(const QString& viewKey) const;
    // The lookups by id and the running task follow the records; `recomputed` then
    // tells the viewed days what changed since they last looked.
    void recompute();

Q_SIGNALS:
    void tasksChanged();
    void timeEntriesChanged();
    void switchLogsChanged();
    void tagsChanged();
    void tasksByIdChanged();
    void tagsByIdChanged();
    void activeTaskChanged();
    // For the viewed days: what the recompute found touched; the end of an operation's commit.
    void recomputed(const StoreRecords::Touched& touched);
    void committed();
    // The entries and switch records not in memory were read (`ensureWhole`).
    void wholeRead();

private:
    // A published list's signal: now, or, inside an operation, once after its
    // commit. What only informs observers (views, counts, bindings) must never hold
    // the transaction open.
    using Notifier = void (StoreRecords::*)();
    void inform(Notifier signal);
    // The outermost operation has ended: what waited for it is told, each once.
    void informCommitted();
    // Writes what is pending of every collection; false when a write failed.
    bool saveChanged();
    // A failed save keeps the changes pending in memory; the user is told, and the
    // save is tried again until it succeeds.
    void saveCommitted(bool ok);

    const StoreDependencies& m_deps;
    Reading m_reading;
    bool m_started = false;

    QList<TaskModel> m_tasks;
    QList<TimeEntry> m_timeEntries;
    QList<SwitchLog> m_switchLogs;
    QList<TagModel> m_tags;
    TasksById m_tasksById{m_tasks};
    QHash<QString, TagModel> m_tagsById;
    std::optional<TaskModel> m_activeTask;
    QSet<QString> m_deletedTaskIds;
    std::tuple<StoredRows<TaskModel>, StoredRows<TimeEntry>, StoredRows<SwitchLog>, StoredRows<TagModel>> m_rows{
        StoredRows<TaskModel>(SettingsKeys::tasks), StoredRows<TimeEntry>(SettingsKeys::timeEntries),
        StoredRows<SwitchLog>(SettingsKeys::switchLogs), StoredRows<TagModel>(SettingsKeys::tags)};

    int m_saveDepth = 0;
    quint8 m_changed = 0;
    // What the derived lists must look at again: touched indices, or everything.
    Touched m_touched;
    qsizetype m_activeIndex = -1;
    QString m_derivedViewKey;
    QString m_viewFirst;
    QString m_viewLast;
    // Where the open entries are (known until entries are removed or replaced), and
    // the entries the operation under way has closed.
    QList<qsizetype> m_openEntries;
    bool m_openEntriesKnown = false;
    QList<TimeEntry> m_closedNow;
    // The signals and the shared clock's move that wait for the operation's commit.
    QList<Notifier> m_informing;
    std::optional<QDateTime> m_tickAfterCommit;
    std::unique_ptr<UnsavedChanges> m_unsaved;
};

// One defaults transaction for one operation: its records and its outbox
// operations. `commit`, or the end of the outermost scope, writes the pending rows
// of the collections that changed and commits, and only then tells observers what
// changed; what did not commit stays pending for the next save.
class StoreRecords::SaveScope
{
public:
    explicit SaveScope(StoreRecords& records) : m_records(records)
    {
        if (m_records.m_saveDepth++ == 0) {
            m_records.m_closedNow.clear();
            m_records.m_deps.defaults->beginGroup();
        }
    }
    ~SaveScope() { commit(); }
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;

    void commit()
    {
        if (m_done)
            return;
        m_done = true;
        if (m_records.m_saveDepth > 1) {
            --m_records.m_saveDepth;
            return;
        }
        bool ok = m_records.saveChanged(); // still inside: what it tells waits too
        // An observer of the group's end may start an operation of its own.
        m_records.m_saveDepth = 0;
        ok = m_records.m_deps.defaults->endGroup() && ok;
        m_records.saveCommitted(ok);
        m_records.informCommitted();
    }

private:
    StoreRecords& m_records;
    bool m_done = false;
};
