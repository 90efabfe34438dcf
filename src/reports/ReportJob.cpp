#include "reports/ReportJob.h"

#include "store/DateUtils.h"
#include "store/StoredInstant.h"

#include <limits>

namespace {

// 64-bit FNV-1a: fingerprints are compared within one run only, any stable hash does.
class Hasher
{
public:
    void add(const QString& text)
    {
        for (QChar c : text)
            addByte(c.unicode() & 0xFF), addByte(c.unicode() >> 8);
        addByte(0xFF); // ends the text, so "ab"+"c" differs from "a"+"bc"
    }
    void add(qint64 n)
    {
        for (int i = 0; i < 8; ++i)
            addByte(quint8(quint64(n) >> (8 * i)));
    }
    void add(bool b) { addByte(b ? 1 : 0); }
    void add(const StoredInstant& instant) { add(qint64(qHash(instant))); }
    template <typename T> void add(const std::optional<T>& value)
    {
        add(qint64(value.has_value()));
        if (value)
            add(*value);
    }
    // Every field of the record, by its one field list: a field added later counts too.
    template <typename Record> void addRecord(const Record& record)
    {
        Record::fields(record, [this](const char*, const auto& value, const auto&...) { add(value); });
    }
    quint64 value() const { return m_hash; }

private:
    void addByte(quint8 b)
    {
        m_hash ^= b;
        m_hash *= 0x100000001b3ULL;
    }
    quint64 m_hash = 0xcbf29ce484222325ULL;
};

// The instants whose stored rows can start on the query's days: a day's margin on
// each side, as a stamp reads a text without offset as UTC. An unreadable day
// (the computation reads it as today) takes every row.
std::pair<qint64, qint64> storedSpan(const ReportQuery& query, const QTimeZone& zone)
{
    const auto first = parseDayKey(query.from);
    const auto last = parseDayKey(query.to);
    if (!first || !last)
        return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    return {startOfDayMs(first->addDays(-1), zone), startOfDayMs(last->addDays(2), zone)};
}

} // namespace

quint64 recordsFingerprint(const QList<TaskModel>& tasks, const QList<TagModel>& tags, const QList<TimeEntry>& entries)
{
    Hasher h;
    for (const TaskModel& t : tasks)
        h.addRecord(t);
    for (const TagModel& t : tags)
        h.addRecord(t);
    for (const TimeEntry& e : entries)
        h.addRecord(e);
    return h.value();
}

ReportOutcome runReportJob(const ReportJob& job)
{
    ReportOutcome outcome;
    outcome.fingerprint = recordsFingerprint(job.tasks, job.tags, job.history.loaded);
    if (job.unlessFingerprint == outcome.fingerprint)
        return outcome;
    const auto [from, to] = storedSpan(job.query, job.zone);
    const QList<TimeEntry> entries = job.history.entries(from, to);
    QHash<QString, TagModel> tagsById;
    for (const TagModel& tag : job.tags)
        tagsById.insert(tag.id, tag);
    outcome.report = computeReport(entries, TasksById(job.tasks), tagsById, job.query, job.now, job.zone);
    return outcome;
}
