#pragma once

#include <QByteArray>
#include <QFlags>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include "platform/JsonArrayReader.h"
#include "store/StoredInstant.h"

#include <optional>

// The synced records. Plain values; JSON keys are the field names; absent
// optionals are left out when written and read as absent when missing or null.
// Timestamps are written back as the exact text they arrived with: a task's and a
// project's as a `StoredInstant`, the others as that text.
//
// Each record's `fields` names every field under its JSON key, in the stored
// order: the one list that the stored JSON is written and read by and the
// outbox's bodies are made from. `visit(key, member)` runs once per field; `Self`
// is the record, const or not. A task's list also names, after each member, the
// changes whose update carries it (`visit(key, member, carriedBy)`), so that a
// field cannot be added without saying when the server hears of it.

// The changes a task update names. Every update carries "updatedAt"; a status
// change carries "completedAt" too (null when reopened).
enum class TaskField {
    Title = 0x01,
    Status = 0x02,
    IsActive = 0x04,
    CompletedAt = 0x08,
    SortOrder = 0x10,
    ColorIndex = 0x20,
    TagId = 0x40,
    UpdatedAt = 0x80, // added to every update
};
Q_DECLARE_FLAGS(TaskFields, TaskField)
Q_DECLARE_OPERATORS_FOR_FLAGS(TaskFields)

struct TaskModel
{
    QString id;
    QString title;
    QString status; // "open", "done"; the server may send "deleted"
    bool isActive = false;
    StoredInstant createdAt;
    StoredInstant updatedAt;
    std::optional<StoredInstant> completedAt;
    qint64 sortOrder = 0;
    qint64 colorIndex = 0;
    std::optional<QString> previousTaskId;
    std::optional<QString> tagId;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        constexpr TaskFields never; // fixed when the task is made
        visit("id", r.id, never);
        visit("title", r.title, TaskField::Title);
        visit("status", r.status, TaskField::Status);
        visit("isActive", r.isActive, TaskField::IsActive);
        visit("createdAt", r.createdAt, never);
        visit("updatedAt", r.updatedAt, TaskField::UpdatedAt);
        visit("completedAt", r.completedAt, TaskField::CompletedAt | TaskField::Status);
        visit("sortOrder", r.sortOrder, TaskField::SortOrder);
        visit("colorIndex", r.colorIndex, TaskField::ColorIndex);
        visit("previousTaskId", r.previousTaskId, never);
        visit("tagId", r.tagId, TaskField::TagId);
    }

    friend bool operator==(const TaskModel&, const TaskModel&) = default;
};

// Tasks hash by id alone: two versions of one task share a bucket but are not equal.
inline size_t qHash(const TaskModel& task, size_t seed = 0) noexcept
{
    return qHash(task.id, seed);
}

struct TagModel
{
    QString id;
    QString name;
    qint64 colorIndex = 0;
    StoredInstant createdAt;
    StoredInstant updatedAt;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("id", r.id);
        visit("name", r.name);
        visit("colorIndex", r.colorIndex);
        visit("createdAt", r.createdAt);
        visit("updatedAt", r.updatedAt);
    }

    friend bool operator==(const TagModel&, const TagModel&) = default;
};

struct TimeEntry
{
    QString id;
    QString taskId;
    QString startedAt;
    std::optional<QString> endedAt;
    std::optional<qint64> durationMs;
    QString createdAt;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("id", r.id);
        visit("taskId", r.taskId);
        visit("startedAt", r.startedAt);
        visit("endedAt", r.endedAt);
        visit("durationMs", r.durationMs);
        visit("createdAt", r.createdAt);
    }

    friend bool operator==(const TimeEntry&, const TimeEntry&) = default;
};

struct SwitchLog
{
    QString id;
    std::optional<QString> fromTaskId;
    QString toTaskId;
    QString switchedAt;
    std::optional<QString> reason;
    QString source;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("id", r.id);
        visit("fromTaskId", r.fromTaskId);
        visit("toTaskId", r.toTaskId);
        visit("switchedAt", r.switchedAt);
        visit("reason", r.reason);
        visit("source", r.source);
    }

    friend bool operator==(const SwitchLog&, const SwitchLog&) = default;
};

// Plain values with no pointers into themselves: a growing list moves them as bytes.
Q_DECLARE_TYPEINFO(TaskModel, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(TagModel, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(TimeEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(SwitchLog, Q_RELOCATABLE_TYPE);

// Texts that many records repeat (a task's id in its entries and switch records, a
// status, a project, a reason) kept once as records are read: with a year of history
// the copies were most of the records' memory. Shared as each record is read, not
// after, so that a copy's memory is used again at once.
class SharedStrings
{
public:
    // `text` becomes the copy already kept, or is kept.
    void share(QString& text);
    void share(std::optional<QString>& text)
    {
        if (text)
            share(*text);
    }
    // The tasks' ids, for their entries and switch records read later.
    void keepIdsOf(const QList<TaskModel>& tasks);

private:
    QSet<QString> m_strings;
};

void shareStrings(TaskModel& task, SharedStrings& shared);
void shareStrings(TagModel& tag, SharedStrings& shared);
void shareStrings(TimeEntry& entry, SharedStrings& shared);
void shareStrings(SwitchLog& log, SharedStrings& shared);

// A fresh record id: a random UUID in upper case, 8-4-4-4-12.
QString newRecordId();

// JSON form of one record. Decoding fails (nullopt) on a missing or null required
// key or a value of the wrong type; unknown keys are ignored.
template <typename Record> struct RecordJson;

#define PENDRO_RECORD_JSON(Record)                                                                                     \
    template <> struct RecordJson<Record>                                                                              \
    {                                                                                                                  \
        static void write(const Record& r, QByteArray& out);                                                           \
        static std::optional<Record> read(const QJsonObject& object);                                                  \
        static std::optional<Record> read(const JsonArrayReader::Object& object);                                      \
    };
PENDRO_RECORD_JSON(TaskModel)
PENDRO_RECORD_JSON(TagModel)
PENDRO_RECORD_JSON(TimeEntry)
PENDRO_RECORD_JSON(SwitchLog)
#undef PENDRO_RECORD_JSON

template <typename Record> QByteArray toJson(const Record& record)
{
    QByteArray out;
    RecordJson<Record>::write(record, out);
    return out;
}

// A compact JSON array of the records, in order.
template <typename Record> QByteArray toJsonArray(const QList<Record>& records)
{
    QByteArray out;
    out.reserve(qsizetype(records.size()) * 192 + 2);
    out.append('[');
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i)
            out.append(',');
        RecordJson<Record>::write(records[i], out);
    }
    out.append(']');
    return out;
}

template <typename Record> std::optional<Record> fromJson(const QJsonObject& object)
{
    return RecordJson<Record>::read(object);
}
template <typename Record> std::optional<Record> fromJson(const JsonArrayReader::Object& object)
{
    return RecordJson<Record>::read(object);
}

// Decodes an array as a whole: one failing object fails it.
template <typename Record> std::optional<QList<Record>> fromJsonArray(const QJsonArray& array);
