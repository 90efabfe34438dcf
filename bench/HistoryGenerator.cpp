/*
 * Builds a made-up work history in memory and stores it in two forms, so that different programs
 * can be measured on the same data. Tasks and entries are laid along a time line ending at the
 * current clock reading; one writer puts each collection into an SQLite file as a JSON array, the
 * other turns the entries into text files by month. Ids and times differ from call to call, so one
 * History object has to feed both writers when their output is to match.
 */
#include "HistoryGenerator.h"

#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

// Both counts must be at least 1, since they serve as divisors.
History makeHistory(int taskCount, int entryCount, int days)
{
    History h;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 span = qint64(days) * 24 * 3600 * 1000;
    const qint64 step = span / entryCount;
    // For 100,000 entries over 365 days a step is 315,360 ms, so an entry lasts 283,824 ms; for
    // 200 entries in one day the step is 432,000 ms and the cap of 300,000 applies.
    const qint64 length = std::min<qint64>(300'000, step * 9 / 10); // entries never overlap
    for (int i = 0; i < taskCount; ++i) {
        TaskModel t;
        t.id = newRecordId();
        t.title = QStringLiteral("Task number %1 with a realistic title").arg(i);
        t.status = i % 3 ? QStringLiteral("done") : QStringLiteral("open");
        t.createdAt = isoTimestampMs(now - span + span / taskCount * i);
        t.updatedAt = t.createdAt;
        t.sortOrder = i;
        t.colorIndex = i % 10;
        if (i % 4 == 0)
            t.tagId = QStringLiteral("PROJECT-%1").arg(i % 7);
        h.tasks.append(t);
    }
    h.entries.reserve(entryCount);
    h.logs.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        // An entry fills the end of its step, with the gap before it, so the last one reaches up
        // to now.
        const qint64 start = now - span + step * (i + 1) - length;
        const QString& taskId = h.tasks[i % taskCount].id;
        TimeEntry e{newRecordId(),        taskId, isoTimestampMs(start), isoTimestampMs(start + length), length,
                    isoTimestampMs(start)};
        h.entries.append(e);
        h.logs.append(SwitchLog{newRecordId(), h.tasks[(i + 1) % taskCount].id, taskId, e.startedAt,
                                i % 5 ? std::nullopt : std::optional(QStringLiteral("meeting")),
                                QStringLiteral("manual")});
    }
    TimeEntry& newest = h.entries.last();
    newest.endedAt.reset();
    newest.durationMs.reset();
    // The same index rule as in the loop finds the newest entry's task: with 5,000 tasks and
    // 100,000 entries it is 4999, which the i % 3 rule had made "done", hence the new status.
    TaskModel& running = h.tasks[(entryCount - 1) % taskCount];
    running.isActive = true;
    running.status = QStringLiteral("open");
    return h;
}

bool writePendroProfile(const QString& folder, const History& history)
{
    if (!QDir().mkpath(folder))
        return false;
    SqliteUserDefaults defaults(folder + QStringLiteral("/defaults.sqlite"));
    defaults.beginGroup();
    const bool written = defaults.setData(SettingsKeys::tasks, toJsonArray(history.tasks))
                         && defaults.setData(SettingsKeys::timeEntries, toJsonArray(history.entries))
                         && defaults.setData(SettingsKeys::switchLogs, toJsonArray(history.logs));
    // endGroup() stands first so that it runs even when a write failed; the other way round, &&
    // would skip it and leave the group open.
    return defaults.endGroup() && written;
}

namespace {

// Timewarrior's form of an instant: 20260101T090000Z.
QByteArray timewInstant(const QString& timestamp)
{
    // The Z is a plain letter in the format, so the conversion to UTC has to come before it. A
    // timestamp that does not parse gives an empty string.
    return parseTimestamp(timestamp, QTimeZone::utc())
        .value_or(QDateTime())
        .toUTC()
        .toString(QStringLiteral("yyyyMMddTHHmmssZ"))
        .toLatin1();
}

QByteArray timewTag(const QString& tag)
{
    return tag.contains(u' ') ? '"' + tag.toUtf8() + '"' : tag.toUtf8();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Writing no bytes to an opened file counts as success, which is how the empty timewarrior.cfg
    // is made.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

bool writeTimewarriorDb(const QString& folder, const History& history)
{
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("data")) || !dir.mkpath(QStringLiteral("extensions")))
        return false;
    QHash<QString, QString> titles;
    for (const TaskModel& t : history.tasks)
        titles.insert(t.id, t.title);

    // One file per month of the interval's start, oldest interval first.
    QMap<QByteArray, QByteArray> months;
    QHash<QString, int> tagCounts;
    for (const TimeEntry& e : history.entries) {
        const QString& title = titles.value(e.taskId);
        const QByteArray start = timewInstant(e.startedAt);
        // 20260101T090000Z goes to the key 2026-01, and so to data/2026-01.data. Lines keep the
        // order of history.entries; nothing is sorted within a month.
        QByteArray& month = months[start.left(4) + '-' + start.mid(4, 2)];
        month += "inc " + start;
        if (e.endedAt)
            month += " - " + timewInstant(*e.endedAt);
        month += " # " + timewTag(title) + '\n';
        ++tagCounts[title];
    }
    for (auto it = months.cbegin(); it != months.cend(); ++it) {
        if (!writeFile(dir.filePath(QStringLiteral("data/%1.data").arg(QString::fromLatin1(it.key()))), it.value()))
            return false;
    }
    // Timewarrior keeps its tag list beside the data; without it every tag is "new" once.
    QJsonObject tags;
    for (auto it = tagCounts.cbegin(); it != tagCounts.cend(); ++it)
        tags.insert(it.key(), QJsonObject{{QStringLiteral("count"), it.value()}});
    return writeFile(dir.filePath(QStringLiteral("data/tags.data")), QJsonDocument(tags).toJson())
           && writeFile(dir.filePath(QStringLiteral("timewarrior.cfg")), QByteArray());
}
