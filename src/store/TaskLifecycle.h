#pragma once

#include "store/StoreOperation.h"

#include <QObject>

// Starts, resumes, stops, completes and deletes tasks and sets a switch's reason,
// each one operation on the records (`AppStore::lifecycle`).
class TaskLifecycle : public QObject, public StoreOperation
{
    Q_OBJECT

public:
    explicit TaskLifecycle(AppStore& records) : StoreOperation(records) {}

    // Ids are taken by value: a caller may pass a text that lives in the store's own
    // lists, which the operation changes.
    // Starts a new task and stops whatever runs. No id when the cleaned title is empty.
    std::optional<QString> startTask(const QString& title);
    // Resumes (or reopens) a task; nothing when it is unknown or already running.
    void switchTo(QString taskId);
    void stopActive(QString taskId);
    void completeTask(QString taskId);
    void deleteTask(QString taskId);
    void setSwitchReason(QString switchLogId, QString reason);
    // The task, running, ends at 23:59:59 of `day` and is done then (the day rollover's step).
    void endRunningTaskAtDayEnd(QString taskId, QString day);

    QList<TaskModel> activeTasks() const;
    // Entries of these tasks that the operation under way has closed, in store order.
    QList<TimeEntry> closedNow(const QList<TaskModel>& tasks) const;
    // Stops every running task; returns the last one stopped.
    std::optional<QString> deactivateAll(const QString& timestamp);
    void closeOpenEntries(QString taskId, QString timestamp);

Q_SIGNALS:
    // A task started or resumed: today is to be shown.
    void todayWanted();

private:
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
    // The task at `index` stops running at `endedAt` (its open entries close) and,
    // with `complete`, is done then; the stop, the completion and the closings are
    // queued. The shared step of stopping, completing and the day's end.
    void endTask(qsizetype index, const QString& endedAt, const QString& updatedAt, bool complete);
    void startRunningClock(const QString& startedAt);
    TimeEntry newTimeEntry(const QString& taskId, const QString& startedAt) const;
    // Where the open entries are: found once, then kept as entries open and close.
    const QList<qsizetype>& openEntries();
};
