#pragma once

#include "backend/SyncOutbox.h"
#include "store/EncodedCollection.h"
#include "store/ProjectFilter.h"
#include "store/Records.h"
#include "store/TaskLogEntry.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <optional>
#include <tuple>

class Clock;
class DictionaryManager;
class SuppressionWindow;
class SyncService;
class TimeTick;
class UserDefaults;

// The central store: every task, time entry, switch record and project, the
// viewed day or range and the lists derived from it. Lives on the main thread.
// Every assignment of a published property emits its signal, changed or not.
class AppStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentDate READ currentDate NOTIFY currentDateChanged)
    Q_PROPERTY(QString endDate READ endDateText NOTIFY endDateChanged)
    Q_PROPERTY(bool isViewingToday READ isViewingToday NOTIFY currentDateChanged)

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
    };

    static inline const QString tasksKey = QStringLiteral("pendro:tasks");
    static inline const QString entriesKey = QStringLiteral("pendro:timeEntries");
    static inline const QString logsKey = QStringLiteral("pendro:switchLogs");
    static inline const QString tagsKey = QStringLiteral("pendro:tags");

    explicit AppStore(const Dependencies& deps, QObject* parent = nullptr);
    ~AppStore() override;

    // ---- published state ----
    const QList<TaskModel>& tasks() const { return m_tasks; }
    const QList<TimeEntry>& timeEntries() const { return m_timeEntries; }
    const QList<SwitchLog>& switchLogs() const { return m_switchLogs; }
    const QList<TagModel>& tags() const { return m_tags; }
    QString currentDate() const { return m_currentDate; }
    std::optional<QString> endDate() const { return m_endDate; }
    QString endDateText() const { return m_endDate.value_or(QString()); }
    const QList<TimeEntry>& dateEntries() const { return m_dateEntries; }
    const QList<SwitchLog>& dateSwitchLogs() const { return m_dateSwitchLogs; }
    const QList<TaskModel>& tasksToShow() const { return m_tasksToShow; }
    const QHash<QString, TaskModel>& tasksById() const { return m_tasksById; }
    const QHash<QString, TagModel>& tagsById() const { return m_tagsById; }
    const std::optional<TaskModel>& activeTask() const { return m_activeTask; }
    const std::optional<QString>& earliestDate() const { return m_earliestDate; }
    const ProjectFilter& projectFilter() const { return m_projectFilter; }

    // ---- persistence ----
    void load();
    // Writes one whole collection under its key. False (logged) when it did not reach the store.
    template <typename Record> bool save(const QString& key, const QList<Record>& records);

    // ---- derived lists ----
    void recomputeDerived();
    bool isViewingToday() const;
    // The view's project menu sets the filter and then recomputes.
    void setProjectFilter(const ProjectFilter& filter);

    QString todayKey() const;

    // One beat of the live timer; public so tests need not wait for a second to pass.
    void liveTick();
    const QTimer& liveTimer() const { return m_liveTimer; }

    // ---- task lifecycle ----
    // Starts a new task and stops whatever runs. No id when the cleaned title is empty.
    std::optional<QString> startTask(const QString& title);
    // Resumes (or reopens) a task; nothing when it is unknown or already running.
    void switchTo(const QString& taskId);
    void stopActive(const QString& taskId);
    void completeTask(const QString& taskId);
    void deleteTask(const QString& taskId);
    void setSwitchReason(const QString& switchLogId, const QString& reason);

    QList<TaskModel> activeTasks() const;
    // Entries of these tasks closed at exactly this timestamp, in store order.
    QList<TimeEntry> entriesClosedAt(const QList<TaskModel>& tasks, const QString& timestamp) const;
    // Stops every running task; returns the last one stopped.
    std::optional<QString> deactivateAll(const QString& timestamp);
    void closeOpenEntries(const QString& taskId, const QString& timestamp);

    // ---- projects ----
    QString createTag(const QString& name);
    void deleteTag(const QString& tagId);
    void assignTag(const QString& taskId, const std::optional<QString>& tagId);
    std::optional<QString> activeProjectTagId() const;

    // ---- undo for the sync layer ----
    void handleDroppedOp(const SyncOutbox::Op& op);
    void resetForSignOut();

    // ---- totals ----
    // Time on a task within the viewed day or range, running entries counted up to the shared clock.
    qint64 taskTotalMs(const QString& taskId) const;
    QList<TaskLogEntry> activityLog(const QString& taskId) const;
    QHash<QString, QString> successorMap() const;

Q_SIGNALS:
    void tasksChanged();
    void timeEntriesChanged();
    void switchLogsChanged();
    void tagsChanged();
    void currentDateChanged();
    void endDateChanged();
    void dateEntriesChanged();
    void dateSwitchLogsChanged();
    void tasksToShowChanged();
    void tasksByIdChanged();
    void tagsByIdChanged();
    void activeTaskChanged();
    void earliestDateChanged();
    void projectFilterChanged();

protected:
    void setTasks(QList<TaskModel> v) { m_tasks = std::move(v); Q_EMIT tasksChanged(); }
    void setTimeEntries(QList<TimeEntry> v) { m_timeEntries = std::move(v); Q_EMIT timeEntriesChanged(); }
    void setSwitchLogs(QList<SwitchLog> v) { m_switchLogs = std::move(v); Q_EMIT switchLogsChanged(); }
    void setTags(QList<TagModel> v) { m_tags = std::move(v); Q_EMIT tagsChanged(); }
    void setCurrentDate(const QString& v) { m_currentDate = v; Q_EMIT currentDateChanged(); }
    void setEndDate(const std::optional<QString>& v) { m_endDate = v; Q_EMIT endDateChanged(); }
    void setEarliestDate(const std::optional<QString>& v) { m_earliestDate = v; Q_EMIT earliestDateChanged(); }

    Dependencies m_deps;

private:
    template <typename Record> QList<Record> loadCollection(const QString& key);
    void startLiveTimer();

    // The saves of one operation: each changed collection is written once, all in
    // one defaults transaction. Scopes nest; the outermost one writes.
    enum Collection : quint8 { TasksCollection = 1, EntriesCollection = 2, LogsCollection = 4, TagsCollection = 8 };
    class SaveScope;
    void markChanged(Collection c) { m_changed |= c; }
    void saveChanged();

    struct Handover
    {
        QString now;
        QList<TaskModel> stopped;    // the tasks that ran, as now stored
        std::optional<QString> from; // the last of them
        TimeEntry entry;             // opened for the task that runs now
        SwitchLog log;
    };
    Handover stopRunningTasks(const QString& now);
    void openRun(Handover& h, const QString& taskId, const std::optional<QString>& from);
    void finishHandover(const Handover& h);

    void suppressStream();
    QString timestampNow() const;
    void bringViewToToday();
    void startNavPull(const QString& first, const QString& last);
    void enqueueEntryClose(const TimeEntry& entry);
    void startRunningClock(const QString& startedAt);
    TimeEntry newTimeEntry(const QString& taskId, const QString& startedAt) const;

    // published, in declaration order
    QList<TaskModel> m_tasks;
    QList<TimeEntry> m_timeEntries;
    QList<SwitchLog> m_switchLogs;
    QList<TagModel> m_tags;
    QString m_currentDate;
    std::optional<QString> m_endDate;
    QList<TimeEntry> m_dateEntries;
    QList<SwitchLog> m_dateSwitchLogs;
    QList<TaskModel> m_tasksToShow;
    QHash<QString, TaskModel> m_tasksById;
    QHash<QString, TagModel> m_tagsById;
    std::optional<TaskModel> m_activeTask;
    std::optional<QString> m_earliestDate;
    ProjectFilter m_projectFilter;

    // plain
    QTimer m_liveTimer;
    bool m_hasPulledSinceLaunch = false;
    bool m_staleCheckPending = false;
    QSet<QString> m_deletedTaskIds;
    QSet<QString> m_unreadableKeys; // stored values with records we could not read
    int m_saveDepth = 0;
    quint8 m_changed = 0;
    std::tuple<EncodedCollection<TaskModel>, EncodedCollection<TimeEntry>, EncodedCollection<SwitchLog>,
               EncodedCollection<TagModel>>
        m_encoded;
};
