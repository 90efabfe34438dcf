/*
 * Saves memory as records are read and converts records to and from JSON. `StoreHistory::load`
 * passes one `SharedStrings` through all its reads; the `shareStrings` overloads swap repeated
 * texts for the copy kept there, leaving values equal. The JSON functions hand each record to the
 * `JsonFields` templates, and `fromJsonArray` builds on those.
 */
#include "store/Records.h"

#include "platform/JsonFields.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QUuid>

// Equal QStrings read separately own separate buffers: assigning the kept one points `text` at its
// buffer and lets go of the other. A new text goes in as it is, so the set and the record share
// its buffer.
void SharedStrings::share(QString& text)
{
    if (const auto known = m_strings.constFind(text); known != m_strings.cend())
        text = *known;
    else
        m_strings.insert(text);
}

namespace {

// A record made and never changed has two equal instants.
template <typename Instant> void shareEqual(Instant& text, const Instant& same)
{
    // Not idle: for a time entry's QStrings, assigning the equal one leaves a single buffer behind
    // both fields.
    if (text == same)
        text = same;
}

} // namespace

// Must run before the entries are read: their `taskId` then finds the task's own id here and takes
// its buffer.
void SharedStrings::keepIdsOf(const QList<TaskModel>& tasks)
{
    m_strings.reserve(m_strings.size() + tasks.size());
    for (const TaskModel& t : tasks)
        m_strings.insert(t.id);
}

void shareStrings(TaskModel& task, SharedStrings& shared)
{
    shared.share(task.status);
    shared.share(task.tagId);
    shareEqual(task.updatedAt, task.createdAt);
}

// A tag repeats no text worth pooling; the unnamed parameter keeps the overloads callable alike.
void shareStrings(TagModel& tag, SharedStrings&)
{
    shareEqual(tag.updatedAt, tag.createdAt);
}

void shareStrings(TimeEntry& entry, SharedStrings& shared)
{
    shared.share(entry.taskId);
    shareEqual(entry.createdAt, entry.startedAt);
}

void shareStrings(SwitchLog& log, SharedStrings& shared)
{
    shared.share(log.fromTaskId);
    shared.share(log.toTaskId);
    shared.share(log.reason);
    shared.share(log.source);
}

QString newRecordId()
{
    // QUuid writes lower-case digits, hence the `toUpper`.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

#define PENDRO_RECORD_JSON(Record)                                                                                     \
    void RecordJson<Record>::write(const Record& r, QByteArray& out)                                                   \
    {                                                                                                                  \
        JsonFields::write(r, out);                                                                                     \
    }                                                                                                                  \
    std::optional<Record> RecordJson<Record>::read(const QJsonObject& o)                                               \
    {                                                                                                                  \
        return JsonFields::read<Record>(o);                                                                            \
    }                                                                                                                  \
    std::optional<Record> RecordJson<Record>::read(const JsonArrayReader::Object& o)                                   \
    {                                                                                                                  \
        return JsonFields::read<Record>(o);                                                                            \
    }
PENDRO_RECORD_JSON(TaskModel)
PENDRO_RECORD_JSON(TagModel)
PENDRO_RECORD_JSON(TimeEntry)
PENDRO_RECORD_JSON(SwitchLog)
#undef PENDRO_RECORD_JSON

template <typename Record> std::optional<QList<Record>> fromJsonArray(const QJsonArray& array)
{
    QList<Record> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        // [record, null] gives nullopt and drops the record already decoded, while [] gives an
        // empty list: callers must tell the two apart.
        if (!v.isObject())
            return std::nullopt;
        auto r = RecordJson<Record>::read(v.toObject());
        if (!r)
            return std::nullopt;
        out.append(std::move(*r));
    }
    return out;
}

// The template's body is visible only here, so a record type without its line below compiles
// against the header but fails to link.
template std::optional<QList<TaskModel>> fromJsonArray(const QJsonArray&);
template std::optional<QList<TagModel>> fromJsonArray(const QJsonArray&);
template std::optional<QList<TimeEntry>> fromJsonArray(const QJsonArray&);
template std::optional<QList<SwitchLog>> fromJsonArray(const QJsonArray&);
