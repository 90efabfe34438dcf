/*
 * Builds a report in three steps: it filters the entries into small records of day and elapsed
 * time, sorts those into time buckets, then totals them by project and by task. The later steps
 * read only the filtered records, so every part of the report rests on the same selection. The
 * kind of bucket follows from the range or, for a custom one, from its length in days.
 * breakdownTitle asks the same function, so a heading agrees with the buckets when both are given
 * the same range and span.
 */
#include "reports/ReportComputation.h"

#include "reports/LocalDays.h"
#include "store/DateUtils.h"

#include <QLocale>

#include <algorithm>
#include <array>

namespace {

// Monday comes first because Qt's dayOfWeek() counts from 1 for Monday.
constexpr std::array<const char*, 7> weekdayLabels = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 12> monthLabels = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QDate dayOrToday(const QString& key, const QTimeZone& zone)
{
    if (auto d = parseDayKey(key))
        return *d;
    return QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
}

// `entry` is a position in the list given to computeReport. A start that cannot be parsed leaves
// `startMs` empty, yet `day` may still be known from its text.
struct Counted
{
    qsizetype entry;
    std::optional<qint64> startMs;
    QDate day; // invalid when neither the start nor its first ten characters name a day
    qint64 ms;
};

Bucket dayBucket(const QDate& day, QString label)
{
    const QString key = dayKeyOf(day);
    return {key, std::move(label), 0, key, key, {}};
}

// Rows with equal totals come by name, then by first appearance, so a report reads
// the same every time.
template <typename Row, typename Name> void sortRows(QList<Row>& rows, Name name)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        if (a.totalMs != b.totalMs)
            return a.totalMs > b.totalMs;
        return name(a) < name(b);
    });
}

// `present` is kept apart from `ms` so that a tone whose entries add up to 0 ms still gets a
// segment. Segments are added in tone order and the sort is stable, so equal times stay in that
// order.
void mergeSegments(Bucket& bucket, const std::array<qint64, 10>& ms, const std::array<bool, 10>& present)
{
    for (size_t i = 0; i < ms.size(); ++i)
        if (present[i])
            bucket.segments.append({toneName(qint64(i)), ms[i]});
    std::stable_sort(bucket.segments.begin(), bucket.segments.end(),
                     [](const BucketSegment& a, const BucketSegment& b) { return a.ms > b.ms; });
}

} // namespace

BucketStrategy bucketStrategy(ReportRange range, qint64 spanDays)
{
    // The named ranges ignore `spanDays`; only a custom range goes on to the thresholds. There 14
    // days get weekday labels, 15 get day numbers, 32 become weeks and 181 become months.
    switch (range) {
    case ReportRange::Month: return BucketStrategy::DailyDayLabeled;
    case ReportRange::Quarter:
    case ReportRange::Half: return BucketStrategy::Weekly;
    case ReportRange::Year: return BucketStrategy::Monthly;
    case ReportRange::Custom: break;
    }
    if (spanDays <= 1)
        return BucketStrategy::Hourly;
    if (spanDays <= 14)
        return BucketStrategy::DailyWeekLabeled;
    if (spanDays <= 31)
        return BucketStrategy::DailyDayLabeled;
    if (spanDays <= 180)
        return BucketStrategy::Weekly;
    return BucketStrategy::Monthly;
}

QString breakdownTitle(ReportRange range, qint64 spanDays)
{
    switch (bucketStrategy(range, spanDays)) {
    case BucketStrategy::Hourly: return QStringLiteral("Hourly breakdown");
    case BucketStrategy::DailyWeekLabeled:
    case BucketStrategy::DailyDayLabeled: return QStringLiteral("Daily breakdown");
    case BucketStrategy::Weekly: return QStringLiteral("Weekly breakdown");
    case BucketStrategy::Monthly: return QStringLiteral("Monthly breakdown");
    }
    return {};
}

// With no selection every entry passes, even one whose task is unknown. Any selection, untaggedKey
// included, drops entries with an unknown task.
bool entryPassesProjectFilter(const QString& taskId, const TasksById& tasksById,
                              const std::optional<QString>& selectedProjectId)
{
    if (!selectedProjectId)
        return true;
    const TaskModel* it = tasksById.find(taskId);
    if (!it)
        return false;
    if (*selectedProjectId == untaggedKey)
        return !it->tagId.has_value();
    return it->tagId && *it->tagId == *selectedProjectId;
}

qint64 spanDays(const QString& from, const QString& to, const QTimeZone& zone)
{
    // 28 February to 1 March 2024 is two days apart and so spans 3.
    return dayOrToday(from, zone).daysTo(dayOrToday(to, zone)) + 1;
}

ReportData computeReport(const QList<TimeEntry>& entries, const TasksById& tasksById,
                         const QHash<QString, TagModel>& tagsById, const ReportQuery& query, const QDateTime& now,
                         const QTimeZone& zone)
{
    ReportData report;
    LocalDays days(zone);

    // 1. The finished entries that started inside the period and pass the filter.
    QList<Counted> counted;
    counted.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TimeEntry& entry = entries[i];
        if (!entry.endedAt)
            continue;
        const auto start = parseTimestampMs(entry.startedAt, zone);
        QString key;
        QDate day;
        if (start) {
            // keyOf leaves the day remembered, so dayOf on the next line does not work it out
            // again.
            key = days.keyOf(*start);
            day = days.dayOf(*start);
        } else {
            key = entry.startedAt.left(10);
            day = parseDayKey(key).value_or(QDate());
        }
        // Keys are compared as text, so this relies on day keys sorting in date order.
        if (key < query.from || key > query.to)
            continue;
        if (!entryPassesProjectFilter(entry.taskId, tasksById, query.selectedProjectId))
            continue;
        counted.append({i, start, day, elapsedMs(entry, now, zone)});
        // The total takes in every record kept, including one that finds no bucket below.
        report.totalMs += counted.back().ms;
    }
    report.entries.reserve(counted.size());
    for (const Counted& c : counted)
        report.entries.append(entries[c.entry]);

    // 2. Buckets.
    const QDate first = dayOrToday(query.from, zone);
    const QDate last = dayOrToday(query.to, zone);
    report.spanDays = first.daysTo(last) + 1;
    report.strategy = bucketStrategy(query.range, report.spanDays);

    // Position of the bucket an entry's day falls into, or -1.
    std::function<qsizetype(const Counted&)> bucketOf;
    QList<Bucket>& buckets = report.buckets;
    switch (report.strategy) {
    case BucketStrategy::Hourly:
        // There are 24 buckets whatever the length of the day. When clocks go back, both passes
        // through the repeated hour land in the same bucket.
        for (int h = 0; h < 24; ++h)
            buckets.append(
                {QString::number(h), QString::number(h) + QStringLiteral(":00"), 0, query.from, query.to, {}});
        bucketOf = [&](const Counted& c) -> qsizetype {
            // A day known only from text has no hour, so the entry goes in no bucket.
            if (!c.startMs)
                return -1;
            return QDateTime::fromMSecsSinceEpoch(*c.startMs, zone).time().hour();
        };
        break;
    case BucketStrategy::DailyWeekLabeled:
    case BucketStrategy::DailyDayLabeled:
        for (QDate d = first; d <= last; d = d.addDays(1))
            buckets.append(dayBucket(d, report.strategy == BucketStrategy::DailyWeekLabeled
                                            ? QLatin1String(weekdayLabels[size_t(d.dayOfWeek() - 1)])
                                            : QString::number(d.day())));
        // With one bucket per day, the distance from the first day is the position.
        bucketOf = [&](const Counted& c) -> qsizetype { return c.day.isValid() ? first.daysTo(c.day) : -1; };
        break;
    case BucketStrategy::Weekly:
        // Weeks run from the period's first day, not from Monday, and the last is cut at the
        // period's end: for 1 January to 31 March 2023 the thirteenth starts on 26 March and ends
        // on 31 March, not 1 April.
        for (QDate d = first; d <= last; d = d.addDays(7)) {
            const QDate end = d.addDays(6);
            const QString from = dayKeyOf(d);
            buckets.append({from, dayKeyLabel(from), 0, from, end > last ? query.to : dayKeyOf(end), {}});
        }
        bucketOf = [&](const Counted& c) -> qsizetype {
            const qint64 offset = c.day.isValid() ? first.daysTo(c.day) : -1;
            // Division rounds towards zero, so without the sign test a day 3 before the start
            // would give -3 / 7 = 0 and count in the first week.
            return offset < 0 ? -1 : offset / 7;
        };
        break;
    case BucketStrategy::Monthly: {
        const QDate start(first.year(), first.month(), 1);
        // Counts the whole years between the first and last month, to learn whether a month name
        // comes up twice. March 2023 to March 2024 gives 1, and every label carries its year;
        // March 2023 to February 2024 gives 0, and only January does, as "Jan '24".
        qint64 years = last.year() - start.year();
        if (last.month() < start.month())
            --years;
        const bool everyYear = std::max<qint64>(years, 0) + 1 >= 2;
        for (QDate d = start; d <= last; d = d.addMonths(1)) {
            QString label = QLatin1String(monthLabels[size_t(d.month() - 1)]);
            if (everyYear || d.month() == 1)
                label += QStringLiteral(" '") + QString::number(d.year()).right(2);
            const QString from = dayKeyOf(d);
            // A month's bucket names the whole month, even where the period starts or ends inside
            // it. Stepping back a day from the next month's first finds its end, such as 29
            // February 2024.
            buckets.append({from, label, 0, from, dayKeyOf(d.addMonths(1).addDays(-1)), {}});
        }
        bucketOf = [&](const Counted& c) -> qsizetype {
            if (!c.day.isValid() || c.day < start)
                return -1;
            return (c.day.year() - start.year()) * 12 + c.day.month() - start.month();
        };
        break;
    }
    }

    const bool segmented = report.strategy == BucketStrategy::DailyWeekLabeled;
    // Left empty for the other strategies, so the merging loop below then does nothing.
    QList<std::array<qint64, 10>> toneMs(segmented ? buckets.size() : 0, std::array<qint64, 10>{});
    QList<std::array<bool, 10>> tonePresent(segmented ? buckets.size() : 0, std::array<bool, 10>{});
    for (const Counted& c : counted) {
        const qsizetype b = bucketOf(c);
        if (b < 0 || b >= buckets.size())
            continue;
        // An entry's whole time goes to the bucket of its start and is not split: in an hourly
        // report, 23:50 to 00:40 adds 50 minutes to hour 23.
        buckets[b].totalMs += c.ms;
        if (segmented) {
            const TaskModel* task = tasksById.find(entries[c.entry].taskId);
            const qint64 n = 10;
            const qint64 colorIndex = task ? task->colorIndex : 0;
            // Wraps any index into 0 to 9, as toneName does, so that equal tones add up: 12 gives
            // 2 and -1 gives 9. An unknown task counts as index 0.
            const size_t tone = size_t(((colorIndex % n) + n) % n);
            toneMs[b][tone] += c.ms;
            tonePresent[b][tone] = true;
        }
    }
    for (qsizetype b = 0; b < toneMs.size(); ++b)
        mergeSegments(buckets[b], toneMs[b], tonePresent[b]);

    // 3. Per project and per task.
    QHash<QString, qsizetype> tagRow;
    QHash<QString, qsizetype> taskRow;
    for (const Counted& c : counted) {
        const TimeEntry& entry = entries[c.entry];
        const TaskModel* task = tasksById.find(entry.taskId);
        const bool known = task != nullptr;

        // Entries with an unknown task share one row with those whose task has no tag.
        const QString key = known && task->tagId ? *task->tagId : untaggedKey;
        auto t = tagRow.constFind(key);
        if (t == tagRow.cend()) {
            // A tag id missing from tagsById gets a row of its own that keeps the id but reads
            // "Untagged".
            TagTotal row{key == untaggedKey ? std::nullopt : std::optional(key), QStringLiteral("Untagged"), 0, 0};
            if (const auto tag = tagsById.constFind(key); key != untaggedKey && tag != tagsById.cend()) {
                row.tagName = tag->name;
                row.colorIndex = tag->colorIndex;
            }
            // The maps hold positions rather than pointers, because appending can move the rows.
            // The size before the append is the new row's position.
            t = tagRow.insert(key, report.byTag.size());
            report.byTag.append(row);
        }
        report.byTag[*t].totalMs += c.ms;

        auto k = taskRow.constFind(entry.taskId);
        if (k == taskRow.cend()) {
            // Unknown tasks are kept apart by id, so several rows can be titled "Unknown".
            k = taskRow.insert(entry.taskId, report.byTask.size());
            report.byTask.append(
                {entry.taskId, known ? task->title : QStringLiteral("Unknown"), known ? task->colorIndex : 0, 0});
        }
        report.byTask[*k].totalMs += c.ms;
    }
    // Sorting has to come last, as it makes the positions in tagRow and taskRow stale.
    sortRows(report.byTag, [](const TagTotal& r) { return r.tagName; });
    sortRows(report.byTask, [](const TaskTotal& r) { return r.title; });
    return report;
}
