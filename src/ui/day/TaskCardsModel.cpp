/*
 * Serves the store's tasks to views as rows without copying them: the model holds just a row
 * count, and each read goes back to the store. A changed task list resets the whole model, while a
 * beat of the tick announces the duration role alone.
 */
#include "ui/day/TaskCardsModel.h"

#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "ui/design/TimeTick.h"

TaskCardsModel::TaskCardsModel(AppStore* store, TimeTick* timeTick, QObject* parent)
    : QAbstractListModel(parent), m_store(store)
{
    m_rows = int(store->tasksToShow().size());
    connect(store, &AppStore::tasksToShowChanged, this, &TaskCardsModel::reload);
    connect(store, &AppStore::saveErrorChanged, this, &TaskCardsModel::saveErrorChanged);
    connect(timeTick, &TimeTick::nowChanged, this, &TaskCardsModel::redrawDurations);
}

void TaskCardsModel::reload()
{
    beginResetModel();
    // The count changes between the begin and end calls, as Qt requires of a reset.
    m_rows = m_store ? int(m_store->tasksToShow().size()) : 0;
    endResetModel();
}

void TaskCardsModel::redrawDurations()
{
    // Three rows announce 0 to 2; with none, the last index would be row -1, which is invalid.
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0), index(m_rows - 1), {DurationRole});
}

int TaskCardsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant TaskCardsModel::data(const QModelIndex& index, int role) const
{
    // The QPointer turns null once the store is destroyed; reads then give an empty value.
    if (!m_store || !index.isValid() || index.row() >= m_rows)
        return {};
    const TaskModel& task = m_store->tasksToShow().at(index.row());
    switch (role) {
    case IdRole: return task.id;
    case TitleRole: return task.title;
    case RunningRole: return task.isActive;
    case StatusRole: return task.status;
    // Worked out at each read, so announcing the role is enough to refresh it.
    case DurationRole: return formatDuration(m_store->taskTotalMs(task.id));
    default: return {};
    }
}

QHash<int, QByteArray> TaskCardsModel::roleNames() const
{
    return {{IdRole, "taskId"}, {TitleRole, "title"}, {RunningRole, "running"}, {StatusRole, "status"},
            {DurationRole, "duration"}};
}

// The error is read after the start, so it reflects that attempt's save.
bool TaskCardsModel::startTask(const QString& title)
{
    // A task that could not be saved is not reported as started: the typed title stays.
    return m_store && m_store->startTask(title).has_value() && m_store->saveError().isEmpty();
}

QString TaskCardsModel::saveError() const
{
    return m_store ? m_store->saveError() : QString();
}

void TaskCardsModel::switchTo(const QString& taskId)
{
    if (m_store)
        m_store->switchTo(taskId);
}
