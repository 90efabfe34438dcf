#pragma once

#include "store/AppStore.h"
#include "store/ProjectFilter.h"

#include <QObject>

// The viewed day or range and what it shows (its entries, switch records and task
// list), moved never past today and recomputed as the records tell it of their changes.
class ViewedDays : public QObject
{
    Q_OBJECT

public:
    ViewedDays(AppStore& records, Clock& clock);

    QString currentDate() const { return m_currentDate; }
    std::optional<QString> endDate() const { return m_endDate; }
    const QList<TimeEntry>& dateEntries() const { return m_dateEntries; }
    const QList<SwitchLog>& dateSwitchLogs() const { return m_dateSwitchLogs; }
    const QList<TaskModel>& tasksToShow() const { return m_tasksToShow; }
    const ProjectFilter& projectFilter() const { return m_projectFilter; }
    bool isViewingToday() const;
    // The view's project menu sets the filter and then recomputes.
    void setProjectFilter(const ProjectFilter& filter);

    // ---- navigation (never past today); each move asks for a pull of the span ----
    // The day `days` before (negative) or after the viewed day, or the first day of a range.
    void stepDay(int days);
    void goToDay(const QString& day);
    // Shows the days between the two, in either order, cut off at today.
    void setRange(const QString& from, const QString& to);
    // Moves the view without asking for a pull; the lists follow at the next recompute.
    void setCurrentDate(const QString& v);
    void setEndDate(const std::optional<QString>& v);

    // ---- totals ----
    // A task's chain with its totals. Empty while the history is being read (on
    // another thread; `StoreHistory::spanRead` says when to ask again).
    QList<TaskLogEntry> activityLog(const QString& taskId);
    QHash<QString, QString> successorMap() const;

Q_SIGNALS:
    void currentDateChanged();
    void endDateChanged();
    void dateEntriesChanged();
    void dateSwitchLogsChanged();
    void tasksToShowChanged();
    void projectFilterChanged();
    // The view moved to these days: the reconciler pulls them.
    void spanShown(const QString& first, const QString& last);

private:
    using Notifier = void (ViewedDays::*)();
    // Inside one of the records' operations the signal waits for its commit.
    void inform(Notifier signal);
    void informCommitted();
    void recompute(const StoreRecords::Touched& touched);
    void showToday();
    void reset();
    // Records read meanwhile that fall in the unchanged view go before those it shows.
    void takeViewedFirst(const QList<TimeEntry>& entries, const QList<SwitchLog>& logs);

    AppStore& m_records;
    Clock& m_clock;
    QString m_currentDate;
    std::optional<QString> m_endDate;
    QList<TimeEntry> m_dateEntries;
    QList<SwitchLog> m_dateSwitchLogs;
    QList<TaskModel> m_tasksToShow;
    ProjectFilter m_projectFilter;
    bool m_filterChanged = false;
    QList<Notifier> m_informing;
};
