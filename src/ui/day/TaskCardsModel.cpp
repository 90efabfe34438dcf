#include "ui/day/TaskCardsModel.h"

#include "store/AppStore.h"

TaskCardsModel::TaskCardsModel(AppStore* store, QObject* parent)
    : QAbstractListModel(parent), m_store(store)
{
    m_rows = int(store->tasksToShow().size());
    connect(store, &AppStore::tasksToShowChanged, this, &TaskCardsModel::reload);
}

void TaskCardsModel::reload()
{
    beginResetModel();
    m_rows = m_store ? int(m_store->tasksToShow().size()) : 0;
    endResetModel();
}

int TaskCardsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant TaskCardsModel::data(const QModelIndex& index, int role) const
{
    if (!m_store || !index.isValid() || index.row() >= m_rows)
        return {};
    const TaskModel& task = m_store->tasksToShow().at(index.row());
    switch (role) {
    case IdRole: return task.id;
    case TitleRole: return task.title;
    case RunningRole: return task.isActive;
    case StatusRole: return task.status;
    default: return {};
    }
}

QHash<int, QByteArray> TaskCardsModel::roleNames() const
{
    return {{IdRole, "taskId"}, {TitleRole, "title"}, {RunningRole, "running"}, {StatusRole, "status"}};
}
