// The write side of sync: each record change becomes one outbox operation.
// Bodies are the records' own field lists: a creation sends every field, an update
// the changed ones. Optional values are sent as null, never left out, so the server
// clears them.
// Ids may come from the server: in a path each is one percent-encoded segment.
#include "store/SyncOutbox.h"
#include "store/SyncService.h"

#include "net/BackendUrl.h"
#include "platform/JsonFields.h"

#include <QJsonObject>

void SyncService::createTask(const TaskModel& task)
{
    const QJsonObject body = JsonFields::body(task);
    m_deps.outbox->enqueue(QStringLiteral("POST"), QStringLiteral("/tasks"), body, task.id);
}

void SyncService::updateTask(const TaskModel& task, TaskFields fields)
{
    fields |= TaskField::UpdatedAt;
    // Each field of the task's list names the changes that carry it: one added
    // without saying so does not compile here.
    const QJsonObject body =
        JsonFields::body(task, [fields](const auto&, TaskFields carriedBy) { return fields.testAnyFlags(carriedBy); });
    m_deps.outbox->enqueue(QStringLiteral("PATCH"), QStringLiteral("/tasks/") + pathSegment(task.id), body, task.id);
}

void SyncService::createTimeEntry(const TimeEntry& entry)
{
    const QJsonObject body = JsonFields::body(entry);
    m_deps.outbox->enqueue(QStringLiteral("POST"), QStringLiteral("/time-entries"), body, entry.id);
}

void SyncService::createSwitchLog(const SwitchLog& log)
{
    const QJsonObject body = JsonFields::body(log);
    m_deps.outbox->enqueue(QStringLiteral("POST"), QStringLiteral("/switch-logs"), body, log.id);
}

void SyncService::updateSwitchLogReason(const QString& switchLogId, const QString& reason)
{
    SwitchLog log;
    log.reason = reason;
    const QJsonObject body = JsonFields::body(log, JsonFields::only({&log.reason}));
    m_deps.outbox->enqueue(QStringLiteral("PATCH"), QStringLiteral("/switch-logs/") + pathSegment(switchLogId), body,
                           switchLogId);
}

void SyncService::createTag(const TagModel& tag)
{
    const QJsonObject body = JsonFields::body(tag);
    m_deps.outbox->enqueue(QStringLiteral("POST"), QStringLiteral("/tags"), body, tag.id);
}

void SyncService::deleteTask(const QString& taskId)
{
    enqueueDelete(taskId, QStringLiteral("/tasks/"));
}

void SyncService::deleteTag(const QString& tagId)
{
    enqueueDelete(tagId, QStringLiteral("/tags/"));
}

void SyncService::deleteDictionaryEntry(const QString& entryId)
{
    enqueueDelete(entryId, QStringLiteral("/dictionaries/"));
}

void SyncService::enqueueDelete(const QString& id, const QString& pathPrefix)
{
    m_deps.outbox->append(
        m_deps.outbox->makeOp(QStringLiteral("DELETE"), pathPrefix + pathSegment(id), std::nullopt, id));
}
