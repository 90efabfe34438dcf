// The write side of sync: each record change becomes one outbox operation.
// Optional values are sent as null, never left out, so the server clears them.
// Ids may come from the server: in a path each is one percent-encoded segment.
#include "store/SyncOutbox.h"
#include "store/SyncService.h"

#include "net/BackendUrl.h"

#include <QJsonObject>


QJsonValue SyncService::anyOrNull(const std::optional<QString>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue SyncService::anyOrNull(const std::optional<qint64>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

namespace {

QJsonValue wireValue(const QString& value) { return value; }
QJsonValue wireValue(qint64 value) { return value; }
QJsonValue wireValue(bool value) { return value; }
template <typename T> QJsonValue wireValue(const std::optional<T>& value) { return SyncService::anyOrNull(value); }

// A creation's body: every field of the record, as the stored JSON names them.
template <typename Record> QJsonObject creationBody(const Record& record)
{
    QJsonObject body;
    Record::fields(record, [&body](const char* key, const auto& value) {
        body.insert(QLatin1StringView(key), wireValue(value));
    });
    return body;
}

} // namespace

void SyncService::createTask(const TaskModel& task)
{
    const QJsonObject body = creationBody(task);
    m_deps.outbox->enqueue(QStringLiteral("POST"), QStringLiteral("/tasks"), body, task.id);
}

void SyncService::updateTask(const TaskModel& task, TaskFields fields)
{
    QJsonObject body{{QStringLiteral("updatedAt"), task.updatedAt}};
    if (fields.testFlag(TaskField::Title))
        body.insert(QStringLiteral("title"), task.title);
    if (fields.testFlag(TaskField::Status)) {
        // a status change always carries its completion time (null when reopened)
        body.insert(QStringLiteral("status"), task.status);
        body.insert(QStringLiteral("completedAt"), anyOrNull(task.completedAt));
    }
    if (fields.testFlag(TaskField::IsActive))
        body.insert(QStringLiteral("isActive"), task.isActive);
    if (fields.testFlag(TaskField::CompletedAt))
        body.insert(QStringLiteral("completedAt"), anyOrNull(task.completedAt));
    if (fields.testFlag(TaskField::SortOrder))
        body.insert(QStringLiteral("sortOrder"), task.sortOrder);
    if (fields.testFlag(TaskField::ColorIndex))
        body.insert(QStringLiteral("colorIndex"), task.colorIndex);
    if (fields.testFlag(TaskField::TagId))
        body.insert(QStringLiteral("tagId"), anyOrNull(task.tagId));
    m_deps.outbox->enqueue(QStringLiteral("PATCH"), QStringLiteral("/tasks/") + pathSegment(task.id), body, task.id);
}

void SyncService::createTimeEntry(const TimeEntry& entry)
{
    const QJsonObject body = creationBody(entry);
    m_deps.outbox->enqueue(QStringLiteral("POST"), QStringLiteral("/time-entries"), body, entry.id);
}

void SyncService::createSwitchLog(const SwitchLog& log)
{
    const QJsonObject body = creationBody(log);
    m_deps.outbox->enqueue(QStringLiteral("POST"), QStringLiteral("/switch-logs"), body, log.id);
}

void SyncService::updateSwitchLogReason(const QString& switchLogId, const QString& reason)
{
    const QJsonObject body{{QStringLiteral("reason"), reason}};
    m_deps.outbox->enqueue(QStringLiteral("PATCH"), QStringLiteral("/switch-logs/") + pathSegment(switchLogId), body, switchLogId);
}

void SyncService::createTag(const TagModel& tag)
{
    const QJsonObject body = creationBody(tag);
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
    m_deps.outbox->append(m_deps.outbox->makeOp(QStringLiteral("DELETE"), pathPrefix + pathSegment(id), std::nullopt, id));
}
