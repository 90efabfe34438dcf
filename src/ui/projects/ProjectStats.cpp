/*
 * Works out the figures and labels of the projects page from tags, tasks and time entries. rows()
 * does the main work: it maps tasks to projects, tallies the entries in one pass, adds the task
 * counts, picks a label for the last entry and sorts by time this week. Times are compared as
 * instants where they parse and as text where they do not. The remaining functions select untagged
 * tasks and format the summary and initials.
 */
#include "ProjectStats.h"

#include "store/DateUtils.h"
#include "store/TextUnits.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace ProjectStats {

namespace {

const QString noEntriesText = QStringLiteral("No entries in the last %1 days").arg(windowDays);

// An instant read once, with its text for when it does not parse.
struct Start
{
    std::optional<qint64> ms;
    QStringView text;
};

// Later by instant; by text only when one side does not parse.
bool later(const Start& a, const Start& b)
{
    if (a.ms && b.ms)
        return *a.ms > *b.ms;
    return a.text.compare(b.text) > 0;
}

// A day key's place: by the instant when it parses, else by the text's first ten characters.
struct DaySpan
{
    QString firstKey;
    std::optional<QString> lastKey; // none: open-ended
    qint64 fromMs = 0;
    std::optional<qint64> untilMs;

    bool contains(const Start& s) const
    {
        // The end instant is exclusive, while the last key below is inclusive; both describe the
        // same days.
        if (s.ms)
            return *s.ms >= fromMs && (!untilMs || *s.ms < *untilMs);
        const QString key = s.text.left(10).toString();
        return key >= firstKey && (!lastKey || key <= *lastKey);
    }
};

// Both keys must be valid day keys, since the parsed results are used directly.
DaySpan spanOf(const QString& firstKey, const std::optional<QString>& lastKey, const QTimeZone& zone)
{
    DaySpan span{firstKey, lastKey, 0, std::nullopt};
    span.fromMs = startOfDayMs(*parseDayKey(firstKey), zone);
    // The span ends where the day after lastKey starts. Adding a calendar day rather than 24 hours
    // stays right when the clocks change.
    if (lastKey)
        span.untilMs = startOfDayMs(parseDayKey(*lastKey)->addDays(1), zone);
    return span;
}

struct Tally
{
    qint64 weekMs = 0;
    QSet<QString> recentTasks;
    // Its text is a view into the entry, so the list of entries must outlive the tally.
    std::optional<Start> latest;
};

} // namespace

qint64 countedMs(const TimeEntry& entry, qint64 nowMs, const QTimeZone& zone)
{
    // A stored duration counts only once the entry has ended; a running entry is measured from its
    // start to nowMs instead.
    if (entry.endedAt && entry.durationMs)
        return std::max<qint64>(0, *entry.durationMs);
    const auto start = parseTimestampMs(entry.startedAt, zone);
    if (!start)
        return 0;
    std::optional<qint64> end = entry.endedAt ? parseTimestampMs(*entry.endedAt, zone) : std::nullopt;
    // A start later than the end, such as one in the future, counts as 0 rather than reducing the
    // total.
    return std::max<qint64>(0, end.value_or(nowMs) - *start);
}

QList<Row> rows(const QList<TagModel>& tags, const QList<TaskModel>& tasks, const QList<TimeEntry>& entries,
                const QDateTime& now, const QTimeZone& zone)
{
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const QString today = dayKeyOf(nowMs, zone);
    const QString weekStart = weekStartKey(today, zone);
    // Six days after the first gives a week of seven days, both ends included.
    const DaySpan week = spanOf(weekStart, shiftDayKey(weekStart, 6), zone);
    // Today is one of the days: a window of 7 would begin 6 days back. It has no end, so later
    // starts are inside as well.
    const DaySpan window = spanOf(shiftDayKey(today, 1 - windowDays), std::nullopt, zone);

    // Which project each task belongs to; one pass over the entries tallies them all.
    QHash<QString, qsizetype> projectOf;
    projectOf.reserve(tags.size());
    // Going backwards lets earlier tags overwrite later ones: for an id at positions 4 and 1,
    // position 1 is kept.
    for (qsizetype i = tags.size() - 1; i >= 0; --i)
        projectOf.insert(tags.at(i).id, i); // the first project of an id
    QHash<QString, qsizetype> taskProject;
    // Tasks without a tag, or with one not in the list, get no entry here and add to no project.
    for (const TaskModel& task : tasks)
        if (task.tagId)
            if (const auto at = projectOf.constFind(*task.tagId); at != projectOf.cend())
                taskProject.insert(task.id, *at);

    QList<Tally> tallies(tags.size());
    QSet<QString> recentTasks;
    for (const TimeEntry& entry : entries) {
        const Start start{parseTimestampMs(entry.startedAt, zone), entry.startedAt};
        // Noted before the project lookup, as the task loop below needs it by task id alone.
        if (window.contains(start))
            recentTasks.insert(entry.taskId);
        const auto at = taskProject.constFind(entry.taskId);
        if (at == taskProject.cend())
            continue;
        Tally& tally = tallies[*at];
        // An entry belongs to the week by its start: one begun just before the week adds nothing,
        // even if it runs into it.
        if (week.contains(start))
            tally.weekMs += countedMs(entry, nowMs, zone);
        if (!tally.latest || later(start, *tally.latest))
            tally.latest = start;
    }

    QList<Row> out;
    out.reserve(tags.size());
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const TagModel& tag = tags.at(i);
        // Rows are in the order of tags here, so a position from projectOf fits tags, tallies and
        // out alike.
        out.append(Row{tag.id, tag.name, tag.colorIndex, tallies.at(i).weekMs, 0, 0, QString()});
    }
    for (const TaskModel& task : tasks) {
        const auto at = task.tagId ? projectOf.constFind(*task.tagId) : projectOf.cend();
        if (at == projectOf.cend())
            continue;
        Row& row = out[*at];
        // Active tasks count whatever their age, while taskCount takes those with an entry or an
        // update in the window.
        if (task.isActive)
            ++row.activeCount;
        // Kept in a local variable because Start only views the text, which must live until the
        // check is done.
        const QString updatedText = task.updatedAt.text();
        const Start updated{task.updatedAt.msecs(zone), updatedText};
        if (recentTasks.contains(task.id) || window.contains(updated))
            ++row.taskCount;
    }
    for (qsizetype i = 0; i < out.size(); ++i) {
        Row& row = out[i];
        // A running task outranks any date. Otherwise the day of the latest entry is used, whether
        // or not it lies in the window.
        if (row.activeCount > 0) {
            row.lastEntry = QStringLiteral("Active now");
        } else if (const auto& latest = tallies.at(i).latest) {
            const QString day = latest->ms ? dayKeyOf(*latest->ms, zone) : latest->text.left(10).toString();
            if (day == today)
                row.lastEntry = QStringLiteral("Today");
            else if (day == shiftDayKey(today, -1))
                row.lastEntry = QStringLiteral("Yesterday");
            else
                row.lastEntry = QStringLiteral("Last: ") + dayKeyLabel(day);
        } else {
            row.lastEntry = noEntriesText;
        }
    }
    // Sorting comes last, since it breaks the match between row positions and tallies. Being
    // stable, it leaves projects with equal time in the order of tags.
    std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.weekMs > b.weekMs; });
    return out;
}

QList<TaskModel> untaggedTasks(const QList<TaskModel>& tasks)
{
    QList<TaskModel> out;
    // Looks only at whether a tag id is set, not at whether that project exists.
    for (const TaskModel& task : tasks)
        if (!task.tagId && task.status != QLatin1String("done"))
            out.append(task);
    return out;
}

QString summaryText(qsizetype projectCount, const QList<Row>& rows)
{
    // Counts projects with at least one active task, not the tasks: two active tasks in one
    // project give 1.
    const auto active = std::count_if(rows.cbegin(), rows.cend(), [](const Row& r) { return r.activeCount > 0; });
    return QStringLiteral("%1 %2 \u00B7 %3 ACTIVE")
        .arg(projectCount)
        .arg(projectCount == 1 ? QStringLiteral("PROJECT") : QStringLiteral("PROJECTS"))
        .arg(active);
}

QString initials(const QString& name)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : name) {
        if (c.isSpace()) {
            // Runs of spaces and leading spaces produce no empty pieces.
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    // Two or more words give the first character of the first two, so "acme web app" becomes "AW";
    // a single word gives its first two, so "acme" becomes "AC".
    if (pieces.size() >= 2)
        return (TextUnits::firstCharacters(pieces.at(0), 1) + TextUnits::firstCharacters(pieces.at(1), 1)).toUpper();
    return TextUnits::firstCharacters(TextUnits::trimmedWhitespace(name), 2).toUpper();
}

} // namespace ProjectStats
