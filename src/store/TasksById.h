#pragma once

#include "store/Records.h"

#include <QHash>
#include <QList>

// Tasks by id, as positions in a list of tasks rather than a second copy of each
// (with thousands of tasks the copies were a large part of the store's memory).
// The list must outlive the lookup. While the list changes and the positions are
// not yet read again (`invalidate` until `rebuild`/`update`), a lookup checks the
// list itself, so it never answers with a task that moved or went.
class TasksById
{
public:
    TasksById() = default;
    explicit TasksById(const QList<TaskModel>& tasks) : m_tasks(&tasks) { rebuild(); }

    const TaskModel* find(const QString& id) const
    {
        const qsizetype at = indexOf(id);
        return at < 0 ? nullptr : &(*m_tasks)[at];
    }
    bool contains(const QString& id) const { return indexOf(id) >= 0; }
    // Where the task is in the list, or -1.
    qsizetype indexOf(const QString& id) const
    {
        if (!m_tasks)
            return -1;
        if (const auto at = m_index.constFind(id);
            at != m_index.cend() && *at < m_tasks->size() && (*m_tasks)[*at].id == id)
            return *at;
        if (!m_stale)
            return -1;
        for (qsizetype i = m_tasks->size() - 1; i >= 0; --i) // the last of one id, as `rebuild` keeps
            if ((*m_tasks)[i].id == id)
                return i;
        return -1;
    }

    TaskModel value(const QString& id) const
    {
        const TaskModel* task = find(id);
        return task ? *task : TaskModel{};
    }
    // Ids, not tasks: of two tasks with one id, the later is found.
    qsizetype size() const { return m_index.size(); }
    bool isEmpty() const { return m_index.isEmpty(); }
    QList<TaskModel>::const_iterator begin() const
    {
        return m_tasks ? m_tasks->cbegin() : QList<TaskModel>::const_iterator();
    }
    QList<TaskModel>::const_iterator end() const
    {
        return m_tasks ? m_tasks->cend() : QList<TaskModel>::const_iterator();
    }

    // For the owner of the list:
    void invalidate() { m_stale = true; }
    void rebuild()
    {
        m_index.clear();
        m_index.reserve(m_tasks->size());
        for (qsizetype i = 0; i < m_tasks->size(); ++i)
            m_index.insert((*m_tasks)[i].id, i);
        m_stale = false;
    }
    // Only the tasks at `changed` moved, were added or changed their id.
    void update(const QList<qsizetype>& changed)
    {
        for (qsizetype i : changed)
            m_index.insert((*m_tasks)[i].id, i);
        m_stale = false;
    }

private:
    const QList<TaskModel>* m_tasks = nullptr;
    QHash<QString, qsizetype> m_index;
    bool m_stale = false;
};
