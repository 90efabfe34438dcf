/*
 * Builds the tasks, tags and entries that the report tests feed in, with defaults for fields a
 * test does not care about, and indexes such lists by id. The PrintTo overload is picked up by
 * GoogleTest, so failed comparisons show a QString as quoted text.
 */
#pragma once

#include "reports/ReportData.h"
#include "store/Records.h"

#include <QHash>

#include <ostream>

#include <optional>

// Small records for report tests.
inline TimeEntry finishedEntry(const QString& id, const QString& taskId, const QString& start, const QString& end,
                               std::optional<qint64> durationMs = std::nullopt)
{
    TimeEntry e;
    e.id = id;
    e.taskId = taskId;
    e.startedAt = start;
    e.endedAt = end;
    // Left empty, the report measures from start to end; set, it wins over both.
    e.durationMs = durationMs;
    return e;
}

inline TaskModel task(const QString& id, const QString& title, std::optional<QString> tagId = std::nullopt,
                      qint64 colorIndex = 0, const QString& status = QStringLiteral("open"))
{
    TaskModel t;
    t.id = id;
    t.title = title;
    t.status = status;
    t.tagId = std::move(tagId);
    t.colorIndex = colorIndex;
    return t;
}

inline TagModel tag(const QString& id, const QString& name, qint64 colorIndex = 0)
{
    TagModel t;
    t.id = id;
    t.name = name;
    t.colorIndex = colorIndex;
    return t;
}

template <typename Record> QHash<QString, Record> byId(const QList<Record>& records)
{
    QHash<QString, Record> map;
    // With a repeated id the later record replaces the earlier one.
    for (const Record& r : records)
        map.insert(r.id, r);
    return map;
}

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
