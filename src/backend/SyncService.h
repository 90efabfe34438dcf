#pragma once

#include "store/Records.h"

#include <QFlags>
#include <QJsonValue>
#include <QObject>

#include <optional>

class Clock;
class SyncOutbox;

// The sync service: the write side turns each record change into one outbox
// operation; the read side pulls the server's records and handles session expiry.
// One instance per process, created by the composition root.
class SyncService : public QObject
{
    Q_OBJECT
public:
    // The task fields a task update carries besides "updatedAt".
    enum class TaskField {
        Title = 0x01,
        Status = 0x02, // brings "completedAt" along
        IsActive = 0x04,
        CompletedAt = 0x08,
        SortOrder = 0x10,
        ColorIndex = 0x20,
        TagId = 0x40,
    };
    Q_DECLARE_FLAGS(TaskFields, TaskField)

    struct Dependencies
    {
        SyncOutbox* outbox = nullptr;
        Clock* clock = nullptr;
        // the read side adds what it needs (network access, base URL, token store, ...)
    };

    explicit SyncService(const Dependencies& deps, QObject* parent = nullptr);

    // ---- write side: each call queues exactly one operation, in call order ----
    static QJsonValue anyOrNull(const std::optional<QString>& value);
    static QJsonValue anyOrNull(const std::optional<qint64>& value);

    void createTask(const TaskModel& task);
    void updateTask(const TaskModel& task, TaskFields fields);
    void createTimeEntry(const TimeEntry& entry);
    void createSwitchLog(const SwitchLog& log);
    void updateSwitchLogReason(const QString& switchLogId, const QString& reason);
    void createTag(const TagModel& tag);
    void deleteTask(const QString& taskId);
    void deleteTag(const QString& tagId);
    void deleteDictionaryEntry(const QString& entryId);
    void enqueueDelete(const QString& id, const QString& pathPrefix);

    // ---- read side: pull and session expiry ----

private:
    Dependencies m_deps;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SyncService::TaskFields)
