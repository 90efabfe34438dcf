#include "store/StoreProjects.h"

#include "store/DateUtils.h"
#include "store/DictionaryManager.h"
#include "store/SyncService.h"

QString StoreProjects::createTag(const QString& name)
{
    m_records.start();
    suppressStream();
    TagModel tag;
    tag.id = newRecordId();
    tag.name = name; // callers trim; empty and repeated names are the user's choice
    tag.colorIndex = m_tags.size() % 10;
    tag.createdAt = timestampNow();
    tag.updatedAt = tag.createdAt;
    saveRecomputeQueue(
        [&] {
            m_records.markChanged(StoreRecords::TagsCollection, m_tags.size());
            m_tags.append(tag);
        },
        [&] {
            if (m_deps.sync)
                m_deps.sync->createTag(tag);
        });
    return tag.id;
}

void StoreProjects::deleteTag(QString tagId)
{
    m_records.start();
    // No existence check: the deletion is queued also for an id no project has.
    suppressStream();
    // One batch: the terms' deletions, the project's, the tasks' patches.
    QList<TaskModel> untagged;
    saveRecomputeQueue(
        [&] {
            m_records.removeRecords<TagModel>([&](const TagModel& t) { return t.id == tagId; });

            m_records.markChanged(StoreRecords::TasksCollection, m_tasks.size()); // saved also when no task had it
            for (qsizetype i = 0; i < m_tasks.size(); ++i) {
                if (m_tasks.at(i).tagId != tagId)
                    continue;
                TaskModel& task = m_tasks[i];
                task.tagId.reset();
                task.updatedAt = timestampNow();
                untagged.append(task);
                m_records.markChanged(StoreRecords::TasksCollection, i);
            }

            // Its terms go in the same transaction; their deletions reach the outbox first.
            if (m_deps.dictionary)
                m_deps.dictionary->removeEntriesForTag(tagId);
        },
        [&] {
            if (!m_deps.sync)
                return;
            m_deps.sync->deleteTag(tagId);
            for (const TaskModel& task : std::as_const(untagged))
                m_deps.sync->updateTask(task, TaskField::TagId);
        });
}

void StoreProjects::assignTag(QString taskId, std::optional<QString> tagId)
{
    m_records.start();
    const auto found =
        std::find_if(m_tasks.cbegin(), m_tasks.cend(), [&](const TaskModel& t) { return t.id == taskId; });
    if (found == m_tasks.cend())
        return;
    const qsizetype index = found - m_tasks.cbegin();

    suppressStream();
    TaskModel assigned;
    saveRecomputeQueue(
        [&] {
            TaskModel& task = m_tasks[index];
            task.tagId = tagId; // not checked against the projects: a pull may bring it later
            task.updatedAt = timestampNow();
            assigned = task;
            m_records.markChanged(StoreRecords::TasksCollection, index);
        },
        [&] {
            if (m_deps.sync)
                m_deps.sync->updateTask(assigned, TaskField::TagId);
        });
}

std::optional<QString> StoreProjects::activeProjectTagId() const
{
    if (!m_deps.dictionary)
        return std::nullopt;
    const std::optional<QString>& active = m_deps.dictionary->activeTagId();
    // A deleted project is not given to new tasks.
    if (active && m_records.tagsById().contains(*active))
        return active;
    return std::nullopt;
}
