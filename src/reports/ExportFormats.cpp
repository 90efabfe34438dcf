/*
 * Turns time entries into CSV or JSON in two steps: resolveEntries pairs each entry with its task,
 * local day, end and duration, then a writer for the format walks those rows. Both builders share
 * the first step, so an entry has the same day and end in either format. Project names are looked
 * up only while a row is written, through a map of pointers into the caller's tag list. Neither
 * rows nor maps own records, so the lists passed in must outlive them.
 */
#include "reports/ExportFormats.h"

#include "reports/LocalDays.h"
#include "reports/NumberText.h"
#include "store/DateUtils.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ExportFormats {

QList<Resolved> resolveEntries(const QList<TimeEntry>& entries, const QList<TaskModel>& tasks, const QDateTime& now,
                               const QTimeZone& zone)
{
    const auto tasksById = byId(tasks);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const QString nowIso = isoTimestampMs(nowMs);
    LocalDays days(zone);

    QList<Resolved> rows;
    rows.reserve(entries.size());
    for (const TimeEntry& entry : entries) {
        Resolved row;
        row.entry = &entry;
        row.task = tasksById.value(entry.taskId, nullptr);
        const auto start = parseTimestampMs(entry.startedAt, zone);
        row.day = start ? days.keyOf(*start) : entry.startedAt.left(10);
        // An entry with no end yet is exported as ending at `now`, and every such row gets the
        // same text.
        row.endedAtIso = entry.endedAt ? *entry.endedAt : nowIso;
        row.durationMs = elapsedMs(entry, now, zone);
        rows.append(row);
    }
    return rows;
}

namespace {

// The UTF-8 bytes of `text` at the end of `out`; most texts are ASCII, copied as they are.
void appendUtf8(QByteArray& out, QStringView text)
{
    // Room is made for one byte per UTF-16 unit, which is exact for ASCII. For "aé" two bytes are
    // reserved, 'a' is written, then the array is cut back to one byte and the two bytes of "é"
    // are appended.
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* bytes = out.data() + at;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            // Both halves of a surrogate pair are above 0x80, so the cut comes before the first
            // half and toUtf8 gets the pair whole.
            out.resize(at + i);
            out += text.mid(i).toUtf8();
            return;
        }
        bytes[i] = char(c);
    }
}

} // namespace

void appendCsvField(QByteArray& out, QStringView value, bool alwaysQuote)
{
    // The first code point decides: a combining mark or a line feed after it does
    // not stop a spreadsheet from reading a formula.
    const bool formula = !value.isEmpty()
                         && (value[0] == u'=' || value[0] == u'+' || value[0] == u'-' || value[0] == u'@'
                             || value[0] == u'\t' || value[0] == u'\r');
    // Settled before anything is written, because the opening quote comes first.
    bool quote = alwaysQuote;
    for (QChar c : value)
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    if (quote)
        out += '"';
    // Placed inside the quotes, so that a reader takes the apostrophe as part of the value: =A1,B1
    // becomes "'=A1,B1".
    if (formula)
        out += '\'';
    if (!quote) {
        appendUtf8(out, value);
        return;
    }
    // each double quote doubled
    qsizetype from = 0;
    // Each slice ends with the quote it found, and one more is added after it: a"b is written as
    // a"" and then b.
    for (qsizetype i = value.indexOf(u'"'); i >= 0; i = value.indexOf(u'"', from)) {
        appendUtf8(out, value.sliced(from, i + 1 - from));
        out += '"';
        from = i + 1;
    }
    appendUtf8(out, value.sliced(from));
    out += '"';
}

// The columns must stay in the order of the header line in buildCSV. The project is empty when the
// task is unknown, has no tag, or has a tag missing from the map.
void appendCsvRow(QByteArray& out, const Resolved& row, const QHash<QString, const TagModel*>& tagsById)
{
    QStringView project;
    if (row.task && row.task->tagId)
        if (const TagModel* tag = tagsById.value(*row.task->tagId, nullptr))
            project = tag->name;
    appendCsvField(out, row.day, false);
    out += ',';
    appendCsvField(out, project, true);
    out += ',';
    appendCsvField(out, row.task ? QStringView(row.task->title) : QStringView(u"Unknown"), true);
    out += ',';
    appendCsvField(out, row.task ? QStringView(row.task->status) : QStringView(), false);
    out += ',';
    appendCsvField(out, row.entry->startedAt, false);
    out += ',';
    appendCsvField(out, row.endedAtIso, false);
    out += ',';
    // Minutes with one decimal: 90000 ms is written as 1.5.
    appendFixedDecimals(out, double(row.durationMs) / 60000.0, 1);
}

// The two project keys are present only when a known task has a tag. A tag id missing from the map
// is still written, with an empty name. Unlike in the CSV, the minutes are not rounded.
QJsonObject jsonEntry(const Resolved& row, const QHash<QString, const TagModel*>& tagsById)
{
    QJsonObject object{
        {QStringLiteral("id"), row.entry->id},
        {QStringLiteral("task_id"), row.entry->taskId},
        {QStringLiteral("task_title"), row.task ? row.task->title : QStringLiteral("Unknown")},
        {QStringLiteral("task_status"), row.task ? row.task->status : QString()},
        {QStringLiteral("started_at"), row.entry->startedAt},
        {QStringLiteral("ended_at"), row.endedAtIso},
        {QStringLiteral("duration_ms"), row.durationMs},
        {QStringLiteral("duration_minutes"), double(row.durationMs) / 60000.0},
        {QStringLiteral("day"), row.day},
    };
    if (row.task && row.task->tagId) {
        const TagModel* tag = tagsById.value(*row.task->tagId, nullptr);
        object.insert(QStringLiteral("project_id"), *row.task->tagId);
        object.insert(QStringLiteral("project_name"), tag ? tag->name : QString());
    }
    return object;
}

} // namespace ExportFormats

QByteArray buildCSV(const QList<TimeEntry>& entries, const QList<TaskModel>& tasks, const QList<TagModel>& tags,
                    const QDateTime& now, const QTimeZone& zone)
{
    const auto rows = ExportFormats::resolveEntries(entries, tasks, now, zone);
    const auto tagsById = ExportFormats::byId(tags);
    QByteArray csv("date,project,task_title,task_status,start_time,end_time,duration_minutes");
    // 120 bytes a row is only an estimate that saves reallocations; longer rows still fit.
    csv.reserve(csv.size() + rows.size() * 120);
    for (const auto& row : rows) {
        // The break goes before each row, so the file does not end with one and an empty list
        // gives the header alone.
        csv += '\n';
        ExportFormats::appendCsvRow(csv, row, tagsById);
    }
    return csv;
}

QByteArray buildJSON(const QList<TimeEntry>& entries, const QList<TaskModel>& tasks, const QList<TagModel>& tags,
                     const QString& from, const QString& to, const QDateTime& now, const QTimeZone& zone)
{
    const auto rows = ExportFormats::resolveEntries(entries, tasks, now, zone);
    const auto tagsById = ExportFormats::byId(tags);
    QJsonArray array;
    for (const auto& row : rows)
        array.append(ExportFormats::jsonEntry(row, tagsById));
    // `from` and `to` are only reported here and filter nothing. The count equals the length of
    // the array, since resolveEntries makes one row per entry.
    const QJsonObject document{
        {QStringLiteral("exported_at"), isoTimestamp(now)},
        {QStringLiteral("date_range"), QJsonObject{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}}},
        {QStringLiteral("entries_count"), qint64(entries.size())},
        {QStringLiteral("entries"), array},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}
