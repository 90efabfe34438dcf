/*
 * Checks how a list of time entries becomes a report: which entries a date range and a project
 * filter let in, what each counts for, and how the sums fall into time buckets, project rows and
 * task rows. Most tests go through one helper that passes a fixed moment and a zone named by the
 * case. Expected buckets are looked up by id, which is a number for an hour and the first date for
 * a day, week or month. The choice of bucket strategy, its title and the tone names are checked by
 * direct calls.
 */
#include "reports/ReportComputation.h"
#include "ReportFixtures.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// The moment of the report for all cases here. It shows in results only where an entry's end
// cannot be read, so moving it changes the 27 hours expected in DurationOfAFinishedEntry.
const QDateTime now(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());

QTimeZone zone(const char* id)
{
    return QTimeZone(QByteArray(id));
}

// The defaults leave tasks and tags unknown and the filter off, so a test about dates can use a
// task id that no list holds and still have its entries counted.
ReportData report(const QList<TimeEntry>& entries, const QString& from, const QString& to, ReportRange range,
                  const QTimeZone& tz, const QList<TaskModel>& tasks = {}, const QList<TagModel>& tags = {},
                  std::optional<QString> filter = std::nullopt)
{
    // Tasks and tags go in indexed by id, because entries name their task, and tasks their tag, by
    // id alone.
    return computeReport(entries, TasksById(tasks), byId(tags), {from, to, range, std::move(filter)}, now, tz);
}

qint64 bucketTotal(const ReportData& r, const QString& id)
{
    for (const Bucket& b : r.buckets)
        if (b.id == id)
            return b.totalMs;
    // Records a failure without ending the test. The caller then compares -1 with its expected
    // total and fails there too, so a missing bucket cannot pass as one that holds 0.
    ADD_FAILURE() << "no bucket " << id.toStdString();
    return -1;
}

QStringList labels(const ReportData& r)
{
    QStringList out;
    for (const Bucket& b : r.buckets)
        out << b.label;
    return out;
}

} // namespace

// An entry belongs to the local day of its start, with day lengths of 23 and 25
// hours and zones that change at midnight or sit half an hour off.
TEST(ReportComputation, EntriesLandOnTheirLocalDayAcrossDaylightSaving)
{
    // One instant in UTC and the local date it must fall on in the named zone.
    struct Case
    {
        const char* zone;
        const char* start;
        const char* day;
    };
    // The rows sit in pairs on either side of a local midnight. Berlin is at UTC+1 when March 30
    // begins, at 23:00Z, and at UTC+2 when it ends, at 22:00Z, which makes 23 hours. Santiago goes
    // from UTC-3 to UTC-4 on the night to April 6, so 03:30Z is 23:30 on the 5th for the second
    // time. Kolkata is at UTC+5:30, so its day turns at 18:30Z.
    const Case cases[] = {
        {"Europe/Berlin", "2025-03-29T22:59:59Z", "2025-03-29"},
        {"Europe/Berlin", "2025-03-29T23:00:00Z", "2025-03-30"}, // first instant of the 23-hour day
        {"Europe/Berlin", "2025-03-30T21:59:59Z", "2025-03-30"},
        {"Europe/Berlin", "2025-03-30T22:00:00Z", "2025-03-31"},
        {"Europe/Berlin", "2025-10-26T22:30:00Z", "2025-10-26"}, // 23:30 of the 25-hour day
        {"Europe/Berlin", "2025-10-26T23:00:00Z", "2025-10-27"},
        {"America/Santiago", "2025-04-06T03:30:00Z", "2025-04-05"}, // the hour repeated at midnight
        {"America/Santiago", "2025-04-06T04:00:00Z", "2025-04-06"},
        {"America/Santiago", "2025-09-07T03:59:59Z", "2025-09-06"},
        {"America/Santiago", "2025-09-07T04:00:00Z", "2025-09-07"}, // the day begins at 01:00
        {"America/Santiago", "2025-09-08T02:59:59Z", "2025-09-07"},
        {"Asia/Kolkata", "2025-03-09T18:29:59Z", "2025-03-09"},
        {"Asia/Kolkata", "2025-03-09T18:30:00Z", "2025-03-10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.start);
        const QString start = QString::fromLatin1(c.start);
        const QString day = QString::fromLatin1(c.day);
        // Start and end are the same instant and the minute comes from the stored duration, so the
        // start alone can decide the day.
        const QList<TimeEntry> entries = {finishedEntry("E", "T", start, start, 60'000)};
        // A range of exactly that day holds it; the days either side do not.
        const auto r = report(entries, day, day, ReportRange::Custom, zone(c.zone));
        EXPECT_EQ(r.totalMs, 60'000);
        EXPECT_EQ(r.spanDays, 1);
        // The first eight characters keep year and month: "2025-03-30" gives "2025-03-", hence a
        // range from 2025-03-01 to 2025-03-31. The wider range shows that the entry also lands in
        // the right one of many daily buckets.
        const auto month = report(entries, day.left(8) + "01", day.left(8) + "31", ReportRange::Month, zone(c.zone));
        EXPECT_EQ(bucketTotal(month, day), 60'000);
    }
}

TEST(ReportComputation, DaylightSavingDaysKeepTheirShapeInRangesAndHours)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    // Two weeks around the 23-hour day are still 14 daily buckets.
    const auto twoWeeks = report({}, "2025-03-24", "2025-04-06", ReportRange::Custom, berlin);
    // March 24 to 31 is 8 days and April 1 to 6 is 6 more. The stretch lasts 335 hours, not 336,
    // so whole days counted by dividing elapsed time by 24 hours would come to 13 and push out the
    // last bucket.
    EXPECT_EQ(twoWeeks.spanDays, 14);
    EXPECT_EQ(twoWeeks.strategy, BucketStrategy::DailyWeekLabeled);
    ASSERT_EQ(twoWeeks.buckets.size(), 14);
    EXPECT_EQ(twoWeeks.buckets.last().id, "2025-04-06");

    // On the 25-hour day both 2:30s are hour 2; on the 23-hour day 3:30 is hour 3.
    const QList<TimeEntry> autumn = {finishedEntry("A", "T", "2025-10-26T00:30:00Z", "2025-10-26T00:40:00Z"),
                                     finishedEntry("B", "T", "2025-10-26T01:30:00Z", "2025-10-26T01:35:00Z")};
    // 00:30Z is 2:30 in summer time and 01:30Z is 2:30 again in standard time, so the 10 and 5
    // minutes meet in one bucket. The hour repeats without getting a bucket of its own.
    const auto longDay = report(autumn, "2025-10-26", "2025-10-26", ReportRange::Custom, berlin);
    EXPECT_EQ(bucketTotal(longDay, "2"), 15 * 60'000);
    const QList<TimeEntry> spring = {finishedEntry("C", "T", "2025-03-30T01:30:00Z", "2025-03-30T01:31:00Z")};
    // 01:30Z is two and a half hours after local midnight, yet the clock reads 3:30 because 2:00
    // to 3:00 was skipped. The hour must come from the local clock, since time elapsed since
    // midnight would give bucket 2.
    EXPECT_EQ(bucketTotal(report(spring, "2025-03-30", "2025-03-30", ReportRange::Custom, berlin), "3"), 60'000);

    // A month that holds the day Santiago begins at 01:00 has every one of its days.
    const auto september = report({}, "2025-09-01", "2025-09-30", ReportRange::Month, zone("America/Santiago"));
    // The size is asserted first because the next lines index into the list. Index 6 is September
    // 7, the day that has no 00:00; a walk from midnight to midnight could lose or repeat it.
    ASSERT_EQ(september.buckets.size(), 30);
    EXPECT_EQ(september.buckets[6].id, "2025-09-07");
    EXPECT_EQ(september.buckets[6].label, "7");
}

TEST(ReportComputation, AnEntryCountsWholeOnTheDayAndHourItStarted)
{
    const QList<TimeEntry> entries = {
        finishedEntry("A", "T", "2025-03-09T23:30:00Z", "2025-03-10T01:00:00Z"),
        {"R", "T", "2025-03-09T10:00:00Z", std::nullopt, std::nullopt, {}}, // running: never counts
    };
    const auto r = report(entries, "2025-03-01", "2025-03-31", ReportRange::Month, QTimeZone::utc());
    // 23:30 to 01:00 is 90 minutes, and all of it belongs to March 9. Nothing is split at
    // midnight, which is why the bucket of March 10 stays at 0.
    EXPECT_EQ(r.totalMs, 90 * 60'000);
    EXPECT_EQ(bucketTotal(r, "2025-03-09"), 90 * 60'000);
    EXPECT_EQ(bucketTotal(r, "2025-03-10"), 0);
    // The running entry is missing from the listed entries as well as from the total.
    ASSERT_EQ(r.entries.size(), 1);
    // Hour 23 holds the full 90 minutes, so an hourly bucket can be larger than an hour.
    EXPECT_EQ(bucketTotal(report(entries, "2025-03-09", "2025-03-09", ReportRange::Custom, QTimeZone::utc()), "23"),
              90 * 60'000);
}

// What one finished entry counts for: a stored duration as it stands, a negative
// one too, and an end that cannot be read counts up to the moment of the report.
TEST(ReportComputation, DurationOfAFinishedEntry)
{
    struct Case
    {
        const char* name;
        TimeEntry entry;
        qint64 ms;
    };
    // The 27 hours run from 09:00 on March 9 to the report's moment, 12:00 on March 10. A start
    // that cannot be read leaves nothing to measure from, so it counts 0 even with a good end.
    // Results below zero are kept as they are and not raised to 0.
    const Case cases[] = {
        {"stored duration wins", finishedEntry("E", "T", "2025-03-09T09:00:00Z", "2025-03-09T10:00:00Z", 60'000),
         60'000},
        {"measured", finishedEntry("E", "T", "2025-03-09T09:00:00Z", "2025-03-09T09:00:15.500Z"), 15'500},
        {"unreadable end", finishedEntry("E", "T", "2025-03-09T09:00:00Z", "yesterday"), 27 * 3'600'000},
        {"unreadable end, stored duration", finishedEntry("E", "T", "2025-03-09T09:00:00Z", "yesterday", 60'000),
         60'000},
        {"unreadable start", finishedEntry("E", "T", "2025-03-09 at nine", "2025-03-09T10:00:00Z"), 0},
        {"negative stored", finishedEntry("E", "T", "2025-03-09T09:00:00Z", "2025-03-09T10:00:00Z", -5'000), -5'000},
        {"end before start", finishedEntry("E", "T", "2025-03-09T10:00:00Z", "2025-03-09T09:00:00Z"), -3'600'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r =
            report({c.entry}, "2025-03-09", "2025-03-09", ReportRange::Custom, QTimeZone::utc(), {task("T", "Write")});
        EXPECT_EQ(r.totalMs, c.ms);
        // The task keeps its row when its time is 0 or negative; being in the range earns the row,
        // not the amount.
        ASSERT_EQ(r.byTask.size(), 1);
        EXPECT_EQ(r.byTask[0].totalMs, c.ms);
    }
}

TEST(ReportComputation, StrategyAndTitleFollowTheRangeAndItsLength)
{
    struct Case
    {
        // For Month, Quarter, Half and Year the kind alone decides, and the odd spans beside them
        // show that the length is ignored.
        ReportRange range;
        // Length in days, which matters for Custom alone. A value below 1 is treated like a single
        // day.
        qint64 span;
        BucketStrategy strategy;
        const char* title;
    };
    // The Custom rows stand on both sides of each limit: up to 1 day gives hours, 2 to 14 days
    // labelled by weekday, 15 to 31 days labelled by number, 32 to 180 weeks, and from 181 months.
    // Half at 181 stays weekly where Custom at 181 turns monthly.
    const Case cases[] = {
        {ReportRange::Month, 400, BucketStrategy::DailyDayLabeled, "Daily breakdown"},
        {ReportRange::Quarter, 1, BucketStrategy::Weekly, "Weekly breakdown"},
        {ReportRange::Half, 181, BucketStrategy::Weekly, "Weekly breakdown"},
        {ReportRange::Year, 3, BucketStrategy::Monthly, "Monthly breakdown"},
        {ReportRange::Custom, -3, BucketStrategy::Hourly, "Hourly breakdown"},
        {ReportRange::Custom, 1, BucketStrategy::Hourly, "Hourly breakdown"},
        {ReportRange::Custom, 2, BucketStrategy::DailyWeekLabeled, "Daily breakdown"},
        {ReportRange::Custom, 14, BucketStrategy::DailyWeekLabeled, "Daily breakdown"},
        {ReportRange::Custom, 15, BucketStrategy::DailyDayLabeled, "Daily breakdown"},
        {ReportRange::Custom, 31, BucketStrategy::DailyDayLabeled, "Daily breakdown"},
        {ReportRange::Custom, 32, BucketStrategy::Weekly, "Weekly breakdown"},
        {ReportRange::Custom, 180, BucketStrategy::Weekly, "Weekly breakdown"},
        {ReportRange::Custom, 181, BucketStrategy::Monthly, "Monthly breakdown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        EXPECT_EQ(bucketStrategy(c.range, c.span), c.strategy);
        EXPECT_EQ(breakdownTitle(c.range, c.span), c.title);
    }
}

TEST(ReportComputation, BucketsOfEachStrategy)
{
    const QTimeZone utc = QTimeZone::utc();
    const auto day = report({}, "2025-03-09", "2025-03-09", ReportRange::Custom, utc);
    // A single day has all 24 buckets even without entries, so a chart keeps its empty hours.
    ASSERT_EQ(day.buckets.size(), 24);
    EXPECT_EQ(day.buckets[0].label, "0:00");
    EXPECT_EQ(day.buckets[23].label, "23:00");
    // An hourly bucket covers no date range of its own: from and to both name the day, and the
    // hour is told by id and label.
    EXPECT_EQ(day.buckets[23].from, "2025-03-09");
    EXPECT_EQ(day.buckets[23].to, "2025-03-09");

    // March 10, 2025 is a Monday. Seven days fall under the 14-day limit, hence weekday names; the
    // 15 days below go over it and get day numbers.
    EXPECT_EQ(labels(report({}, "2025-03-10", "2025-03-16", ReportRange::Custom, utc)),
              QStringList({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    const auto fifteen = report({}, "2025-03-10", "2025-03-24", ReportRange::Custom, utc);
    EXPECT_EQ(fifteen.buckets.size(), 15);
    EXPECT_EQ(fifteen.buckets.first().label, "10");
    EXPECT_EQ(fifteen.buckets.last().label, "24");

    const auto quarter = report({}, "2025-01-01", "2025-03-31", ReportRange::Quarter, utc);
    // 90 days make 12 full weeks and 6 days, hence 13 buckets. Weeks are counted from the first
    // day of the range, not from a Monday, so the second starts on January 8.
    ASSERT_EQ(quarter.buckets.size(), 13);
    EXPECT_EQ(quarter.buckets[1].id, "2025-01-08");
    EXPECT_EQ(quarter.buckets[1].label, "Jan 8");
    EXPECT_EQ(quarter.buckets[1].to, "2025-01-14");
    EXPECT_EQ(quarter.buckets.last().label, "Mar 26");
    // The last week starts on March 26 and is cut at the end of the range, 6 days long, so it does
    // not reach into April.
    EXPECT_EQ(quarter.buckets.last().to, "2025-03-31");

    EXPECT_EQ(labels(report({}, "2025-01-01", "2025-12-31", ReportRange::Year, utc)),
              QStringList({"Jan '25", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}));
    const auto longCustom = report({}, "2024-04-25", "2025-04-20", ReportRange::Custom, utc);
    // 361 days are past the 180-day limit and so give months. April 2024 to April 2025 touches 13
    // calendar months, and the first and last are widened to whole months: from April 1 although
    // the range starts on the 25th, to April 30 although it ends on the 20th.
    ASSERT_EQ(longCustom.buckets.size(), 13);
    EXPECT_EQ(longCustom.buckets.first().label, "Apr '24");
    EXPECT_EQ(longCustom.buckets.first().from, "2024-04-01");
    EXPECT_EQ(longCustom.buckets.last().label, "Apr '25");
    EXPECT_EQ(longCustom.buckets.last().to, "2025-04-30");
    // Here the year stands on January alone, where it changes, while November opens the list
    // without one. In the range above, April occurs at both ends and carries its year each time.
    EXPECT_EQ(labels(report({}, "2024-11-15", "2025-06-10", ReportRange::Custom, utc)),
              QStringList({"Nov", "Dec", "Jan '25", "Feb", "Mar", "Apr", "May", "Jun"}));
}

TEST(ReportComputation, WeekAndMonthBucketsCollectTheirDays)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    // Each duration is double the one before, so a sum tells which entries are in it: 3'000 can
    // only be A and B. The end "x" is never needed, because a stored duration wins.
    const QList<TimeEntry> entries = {
        finishedEntry("A", "T", "2025-01-07T22:59:00Z", "x", 1'000), // Jan 7 23:59 local: first week
        finishedEntry("B", "T", "2025-01-07T23:00:00Z", "x", 2'000), // Jan 8 00:00 local: second week
        finishedEntry("C", "T", "2025-03-31T21:30:00Z", "x", 4'000), // Mar 31 23:30 CEST: last week
        finishedEntry("D", "T", "2025-03-31T22:30:00Z", "x", 8'000), // Apr 1: outside the quarter
    };
    // The quarter takes A, B and C: 1'000 + 2'000 + 4'000 = 7'000. D starts at 00:30 on April 1 in
    // Berlin, although its UTC date is still March 31.
    const auto quarter = report(entries, "2025-01-01", "2025-03-31", ReportRange::Quarter, berlin);
    EXPECT_EQ(bucketTotal(quarter, "2025-01-01"), 1'000);
    EXPECT_EQ(bucketTotal(quarter, "2025-01-08"), 2'000);
    EXPECT_EQ(bucketTotal(quarter, "2025-03-26"), 4'000);
    EXPECT_EQ(quarter.totalMs, 7'000);

    // Over the year the same entries regroup by month: A and B meet in January, and D now has a
    // bucket.
    const auto year = report(entries, "2025-01-01", "2025-12-31", ReportRange::Year, berlin);
    EXPECT_EQ(bucketTotal(year, "2025-01-01"), 3'000);
    EXPECT_EQ(bucketTotal(year, "2025-03-01"), 4'000);
    EXPECT_EQ(bucketTotal(year, "2025-04-01"), 8'000);
}

TEST(ReportComputation, ProjectAndTaskRows)
{
    // T1 has a known project, T2 names one that no tag has, and T3 has none. Entry 4 adds the
    // fourth case, a task that is not in the list.
    const QList<TaskModel> tasks = {task("T1", "Design", "P1", 2), task("T2", "Review", "gone", 12),
                                    task("T3", "Email", std::nullopt, 5)};
    const QList<TagModel> tags = {tag("P1", "Client", 4)};
    const QList<TimeEntry> entries = {
        finishedEntry("1", "T1", "2025-03-10T09:00:00Z", "x", 3'000),
        finishedEntry("2", "T2", "2025-03-10T10:00:00Z", "x", 2'000),
        finishedEntry("3", "T3", "2025-03-10T11:00:00Z", "x", 1'000),
        finishedEntry("4", "missing", "2025-03-11T11:00:00Z", "x", 500),
        finishedEntry("5", "T1", "2025-03-11T12:00:00Z", "x", 4'000),
    };
    const auto r = report(entries, "2025-03-10", "2025-03-16", ReportRange::Custom, QTimeZone::utc(), tasks, tags);
    EXPECT_EQ(r.totalMs, 10'500);
    // The unknown project "gone" keeps a row under its own id but reads "Untagged" with colour 0.
    // The row without an id adds up T3's 1'000 and the 500 of the missing task. Rows stand from
    // the largest total to the smallest.
    EXPECT_EQ(r.byTag,
              (QList<TagTotal>{
                  {"P1", "Client", 4, 7'000}, {"gone", "Untagged", 0, 2'000}, {std::nullopt, "Untagged", 0, 1'500}}));
    EXPECT_EQ(r.byTask, (QList<TaskTotal>{{"T1", "Design", 2, 7'000},
                                          {"T2", "Review", 12, 2'000},
                                          {"T3", "Email", 5, 1'000},
                                          {"missing", "Unknown", 0, 500}}));
    // Colour indices 2 and 12 are both "clay"; an unknown task is "forest".
    EXPECT_EQ(r.buckets[0].segments, (QList<BucketSegment>{{"clay", 5'000}, {"blush", 1'000}}));
    // March 11 holds 4'000 from T1 and 500 from the missing task, whose colour falls back to index
    // 0. Segments are merged by tone and not by task, as the 3'000 + 2'000 of T1 and T2 on the day
    // before show.
    EXPECT_EQ(r.buckets[1].segments, (QList<BucketSegment>{{"clay", 4'000}, {"forest", 500}}));

    struct Filter
    {
        std::optional<QString> id;
        qint64 total;
    };
    // The untagged filter gives 1'000, not the 1'500 of the row without an id: it takes T3 but not
    // the entry whose task is missing. An id that no project has still matches tasks that name it,
    // so "gone" finds 2'000.
    for (const Filter& f :
         {Filter{"P1", 7'000}, Filter{untaggedKey, 1'000}, Filter{"gone", 2'000}, Filter{"nobody", 0}}) {
        SCOPED_TRACE(f.id->toStdString());
        EXPECT_EQ(report(entries, "2025-03-10", "2025-03-16", ReportRange::Custom, QTimeZone::utc(), tasks, tags, f.id)
                      .totalMs,
                  f.total);
    }
    // The empty index knows no task, so T1's project cannot be looked up: the entry fails a
    // project filter but passes when there is none.
    EXPECT_FALSE(entryPassesProjectFilter("T1", {}, QStringLiteral("P1")));
    EXPECT_TRUE(entryPassesProjectFilter("T1", {}, std::nullopt));
}

TEST(ReportComputation, UnreadableStartCountsOnItsWrittenDay)
{
    // Both starts open with a date in the usual form followed by words, so there is a day to read
    // but no time. A has neither a readable time nor a stored duration and adds 0, yet it is still
    // listed.
    const QList<TimeEntry> entries = {finishedEntry("A", "T", "2025-03-09 morning", "x"),
                                      finishedEntry("B", "T", "2025-03-09 later", "x", 7'000)};
    const auto r = report(entries, "2025-03-01", "2025-03-31", ReportRange::Month, QTimeZone::utc());
    EXPECT_EQ(r.entries.size(), 2);
    EXPECT_EQ(bucketTotal(r, "2025-03-09"), 7'000);
    // Not in any hour.
    const auto day = report(entries, "2025-03-09", "2025-03-09", ReportRange::Custom, QTimeZone::utc());
    // The total keeps the 7'000 although no hour can claim it, so hourly buckets need not add up
    // to the report's total.
    EXPECT_EQ(day.totalMs, 7'000);
    for (const Bucket& b : day.buckets)
        EXPECT_EQ(b.totalMs, 0);
}

TEST(ReportComputation, ToneOfAColourIndex)
{
    // Indices outside the list of tones still give a name: 12 shares "clay" with 2, and a negative
    // index gives a tone too. Callers can pass a stored colour index without checking its range.
    EXPECT_EQ(toneName(0), "forest");
    EXPECT_EQ(toneName(12), "clay");
    EXPECT_EQ(toneName(-1), "olive");
    EXPECT_EQ(rangeFromRawValue("half"), ReportRange::Half);
    // Text that names no known range gives an empty optional and not a default range.
    EXPECT_EQ(rangeFromRawValue("week"), std::nullopt);
    EXPECT_EQ(rangeLabel(ReportRange::Half), "Half Year");
}
