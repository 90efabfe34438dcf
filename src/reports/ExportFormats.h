#pragma once

#include "store/Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QTimeZone>

// The export files of a report: one row per entry, written as CSV or JSON for the
// programs people open them with. Pure functions of their arguments; `now` and
// `zone` are read once by the caller.
namespace ExportFormats {

struct Resolved
{
    const TimeEntry* entry = nullptr;
    const TaskModel* task = nullptr; // none when the entry's task is not among the tasks given
    QString endedAtIso;
    qint64 durationMs = 0;
    QString day; // local day of the start, or the start's first ten characters
};

// Lookup by id in which the later of two records with one id wins.
template <typename Record> QHash<QString, const Record*> byId(const QList<Record>& records)
{
    QHash<QString, const Record*> map;
    map.reserve(records.size());
    for (const Record& r : records)
        map.insert(r.id, &r);
    return map;
}

// One row per entry, in order. The rows point into `entries` and `tasks`.
QList<Resolved> resolveEntries(const QList<TimeEntry>& entries, const QList<TaskModel>& tasks, const QDateTime& now,
                               const QTimeZone& zone);

// A text field, in UTF-8 at the end of `out`, as spreadsheets may read it safely: a
// value whose first code point could start a formula gets a leading apostrophe,
// and a value is quoted when `alwaysQuote` or when it holds a comma, a double quote
// or a line break.
void appendCsvField(QByteArray& out, QStringView value, bool alwaysQuote);

// One row at the end of `out`, with no text of its own made on the way.
void appendCsvRow(QByteArray& out, const Resolved& row, const QHash<QString, const TagModel*>& tagsById);
QJsonObject jsonEntry(const Resolved& row, const QHash<QString, const TagModel*>& tagsById);

} // namespace ExportFormats

// The file's bytes, UTF-8.
QByteArray buildCSV(const QList<TimeEntry>& entries, const QList<TaskModel>& tasks, const QList<TagModel>& tags,
                    const QDateTime& now, const QTimeZone& zone);

// Pretty-printed UTF-8 with the keys of every object in ascending order.
QByteArray buildJSON(const QList<TimeEntry>& entries, const QList<TaskModel>& tasks, const QList<TagModel>& tags,
                     const QString& from, const QString& to, const QDateTime& now, const QTimeZone& zone);
