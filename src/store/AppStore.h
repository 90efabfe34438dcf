#pragma once

#include "store/ProjectFilter.h"
#include "store/Records.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <optional>

class Clock;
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
};
