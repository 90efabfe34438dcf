/*
 * Tests the state behind the reports page: the chosen period, the custom dates, the project
 * filter, and when the report is computed again. A real store on a temporary SQLite file supplies
 * the records, and a manual clock decides what "now" is. Changes in the store reach the page
 * through the event loop, so a test makes a change, settles, and then reads the counters. A page
 * follows the store between appear() and disappear(). The export and filter helpers are built on
 * top of the same page.
 */
#include "reports/ReportPeriod.h"
#include "ReportFixtures.h"
#include "platform/SqliteUserDefaults.h"
#include "reports/PeriodExport.h"
#include "reports/ProjectFilterField.h"
#include "store/AppStore.h"
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "support/ManualClock.h"
#include "support/ScriptedFileChooser.h"

#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// The page's state over a real store (SQLite defaults, no backend) at a fixed moment.
class ReportPeriodTest : public ::testing::Test
{
protected:
    // The store receives plain pointers to the defaults, clock and tick, so these must exist
    // first, and it is started before a page is made on it.
    void SetUp() override
    {
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        store = std::make_unique<AppStore>(AppStore::Dependencies{defaults.get(), &clock, &tick});
        store->start();
    }
    ReportPeriod& page()
    {
        // Each call replaces the page and destroys the one before, so a reference from an earlier
        // call must not be used after it.
        period = std::make_unique<ReportPeriod>(*store, clock);
        return *period;
    }
    // Delivers the change notices that are waiting; without it the counters would still show the
    // state before the change.
    static void settle() { QCoreApplication::processEvents(); }

    // Members are destroyed from the last to the first: the page goes before the store it reads,
    // the store before its defaults, and the folder with the database file last.
    QTemporaryDir dir;
    // Berlin is at UTC+1 on this date, so the fixed moment is 11:00 local time.
    ManualClock clock{at("2025-03-17T10:00:00Z"), QTimeZone("Europe/Berlin")};
    TimeTick tick{at("2025-03-17T10:00:00Z")};
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<AppStore> store;
    ScriptedFileChooser panel;
    // Returns no bytes, so a PDF export here fails as a document that could not be drawn.
    ReportExporter exporter{panel, [](const ExportRequest&) { return QByteArray(); }};
    std::unique_ptr<ReportPeriod> period;
};

} // namespace

TEST_F(ReportPeriodTest, AFreshPageShowsTheCurrentMonth)
{
    ReportPeriod& p = page();
    EXPECT_EQ(p.range(), ReportRange::Month);
    EXPECT_EQ(p.rangeFrom(), "2025-03-01");
    EXPECT_EQ(p.rangeTo(), "2025-03-31");
    EXPECT_EQ(p.periodLabel(), "Mar 1 to Mar 31");
    // The custom range starts 30 days before now at the same local time: March 17 back to February
    // 15.
    EXPECT_EQ(p.customFrom().toTimeZone(clock.timeZone()).toString(Qt::ISODate), "2025-02-15T11:00:00+01:00");
    EXPECT_EQ(p.customTo(), clock.now());
    EXPECT_FALSE(p.showAllTasks());
    // A page that has not appeared yet knows its dates but has computed nothing.
    EXPECT_EQ(p.computations(), 0);

    p.selectRange(ReportRange::Custom);
    p.appear();
    EXPECT_EQ(p.rangeFrom(), "2025-02-15");
    EXPECT_EQ(p.rangeTo(), "2025-03-17");
    // Both end days count: 14 days of February and 17 of March.
    EXPECT_EQ(p.report().spanDays, 31);
}

TEST_F(ReportPeriodTest, ChoosingAndSteppingPeriods)
{
    struct Case
    {
        ReportRange range;
        int direction;
        const char* from;
        const char* to;
    };
    // All steps start from March 17, 2025. The quarter before January to March lies in the
    // previous year, and February has to end on its own last day, the 28th.
    const Case cases[] = {
        {ReportRange::Month, +1, "2025-04-01", "2025-04-30"},   {ReportRange::Month, -1, "2025-02-01", "2025-02-28"},
        {ReportRange::Quarter, -1, "2024-10-01", "2024-12-31"}, {ReportRange::Half, +1, "2025-07-01", "2025-12-31"},
        {ReportRange::Year, -1, "2024-01-01", "2024-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rangeRawValue(c.range).toStdString());
        // A new page for each case, so that no step builds on an earlier one.
        ReportPeriod& p = page();
        p.selectRange(c.range);
        p.stepRange(c.direction);
        EXPECT_EQ(p.rangeFrom(), c.from);
        EXPECT_EQ(p.rangeTo(), c.to);
    }
    ReportPeriod& p = page();
    p.selectRange(ReportRange::Custom);
    const QString from = p.rangeFrom();
    // A custom range has no neighbour to step to, so the call leaves it alone.
    p.stepRange(1);
    EXPECT_EQ(p.rangeFrom(), from);

    // The page was made in March, but choosing a period reads the clock again: in May the quarter
    // is April to June. The choice also ends the state that showAll() set.
    clock.setNow(at("2025-05-20T10:00:00Z"));
    p.showAll();
    p.selectRange(ReportRange::Quarter);
    EXPECT_EQ(p.rangeFrom(), "2025-04-01");
    EXPECT_EQ(p.rangeTo(), "2025-06-30");
    EXPECT_FALSE(p.showAllTasks());
}

// On the last day of a 31-day month the custom dates span that month: choosing
// Custom changes the kind alone, and that is told as any change of period is.
TEST_F(ReportPeriodTest, ChoosingAnotherKindIsToldEvenWhenItsDaysAreTheSame)
{
    struct Case
    {
        const char* now;
        const char* from;
        const char* to;
    };
    // 30 days back from the 31st is the 1st, so in the first three rows Month and Custom cover the
    // same days. The last row is the ordinary case, where the days change too.
    const Case cases[] = {
        {"2026-12-31T10:00:00Z", "2026-12-01", "2026-12-31"},
        {"2025-03-31T10:00:00Z", "2025-03-01", "2025-03-31"}, // across the change to summer time
        {"2025-07-30T22:30:00Z", "2025-07-01", "2025-07-31"}, // the 31st in Berlin, the 30th in UTC
        {"2025-03-17T10:00:00Z", "2025-02-15", "2025-03-17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        clock.setNow(at(c.now));
        ReportPeriod& p = page();
        p.appear();
        // Attached after appear(), so it counts only what the choices below cause.
        QSignalSpy told(&p, &ReportPeriod::periodChanged);
        const int computations = p.computations();

        p.selectRange(QStringLiteral("custom"));
        EXPECT_EQ(told.size(), 1);
        EXPECT_EQ(p.rangeText(), "custom");
        EXPECT_EQ(p.rangeFrom(), c.from);
        EXPECT_EQ(p.rangeTo(), c.to);
        // The report is computed again even where the dates are equal, because the kind of range
        // is an input in its own right.
        EXPECT_EQ(p.computations(), computations + 1);
        EXPECT_EQ(p.report().strategy, BucketStrategy::DailyDayLabeled);

        p.selectRange(QStringLiteral("custom")); // the kind shown: nothing to tell
        EXPECT_EQ(told.size(), 1);
        p.selectRange(QStringLiteral("month"));
        EXPECT_EQ(told.size(), 2);
        EXPECT_EQ(p.rangeText(), "month");
    }
}

TEST_F(ReportPeriodTest, CustomDateLimits)
{
    ReportPeriod& p = page();
    const auto from = p.customFromBounds();
    // The start may lie at most 365 days before the chosen end, and never after now.
    EXPECT_EQ(from.first, p.customTo().addDays(-365));
    EXPECT_EQ(from.second, clock.now());

    p.setCustomFrom(at("2025-01-10T10:00:00Z"));
    // 365 days after January 10, 2025 would be in the future, so now is the limit.
    EXPECT_EQ(p.customToBounds(), std::make_pair(at("2025-01-10T10:00:00Z"), clock.now()));
    p.setCustomFrom(at("2023-03-17T10:00:00Z"));
    // Here the 365 days are the nearer limit. They end on March 16, not the 17th, because February
    // 2024 has 29 days.
    EXPECT_EQ(p.customToBounds().second, at("2024-03-16T10:00:00Z"));
}

TEST_F(ReportPeriodTest, TheReportIsComputedOnlyWhenItsInputsChange)
{
    ReportPeriod& p = page();
    p.appear();
    EXPECT_EQ(p.computations(), 1);

    // The new entry is running and adds no time, but it changes the records and so the
    // fingerprint, which is what triggers the second computation.
    const auto id = store->lifecycle().startTask(QStringLiteral("Write"));
    ASSERT_TRUE(id);
    settle();
    EXPECT_EQ(p.computations(), 2); // a new entry id, the same numbers
    EXPECT_EQ(p.report().totalMs, 0);

    clock.advance(std::chrono::minutes(30));
    store->lifecycle().stopActive(*id);
    settle();
    EXPECT_EQ(p.computations(), 3);
    EXPECT_EQ(p.report().totalMs, 30 * 60'000);

    // Reasons of switches are not read by a report, so editing them must not cost a computation.
    for (const SwitchLog& log : store->switchLogs())
        store->lifecycle().setSwitchReason(log.id, QStringLiteral("because"));
    settle();
    EXPECT_EQ(p.computations(), 3);

    // No filter was set before, so this sets the value it already has and nothing is computed. A
    // real change, as below, computes at once without waiting for the event loop.
    p.setSelectedProjectId(std::nullopt);
    EXPECT_EQ(p.computations(), 3);
    p.setSelectedProjectId(untaggedKey);
    EXPECT_EQ(p.computations(), 4);
    p.setSelectedProjectId(untaggedKey);
    EXPECT_EQ(p.computations(), 4);

    // A new project counts as a changed record even before a task uses it.
    const QString tag = store->projects().createTag(QStringLiteral("Client"));
    settle();
    EXPECT_EQ(p.computations(), 5);

    store->projects().assignTag(*id, tag);
    settle();
    EXPECT_EQ(p.report().totalMs, 0); // the task left the untagged filter

    // A burst of change notices costs one refresh of the fingerprint, and an
    // unchanged fingerprint no computation.
    const int refreshes = p.fingerprintRefreshes();
    const int computations = p.computations();
    // The signal is sent three times with no record changed, so only the number of refreshes may
    // move, and by one.
    for (int i = 0; i < 3; ++i)
        Q_EMIT store->records().tasksChanged();
    settle();
    EXPECT_EQ(p.fingerprintRefreshes(), refreshes + 1);
    EXPECT_EQ(p.computations(), computations);

    // None after the page is left.
    p.disappear();
    // This is a real change, unlike the burst above, and it is still ignored, since the page
    // stopped listening in disappear().
    store->projects().assignTag(*id, std::nullopt);
    settle();
    EXPECT_EQ(p.fingerprintRefreshes(), refreshes + 1);
    EXPECT_EQ(p.computations(), computations);
}

TEST_F(ReportPeriodTest, ExportCapAndErrors)
{
    ReportPeriod& p = page();
    PeriodExport exports(p, *store, clock, &exporter);
    p.appear();
    EXPECT_TRUE(exports.disabled()); // nothing to export
    EXPECT_FALSE(exports.capped());

    // One finished entry of five minutes is enough to make the export available.
    const auto id = store->lifecycle().startTask(QStringLiteral("Write"));
    clock.advance(std::chrono::minutes(5));
    store->lifecycle().stopActive(*id);
    settle();
    EXPECT_FALSE(exports.disabled());

    panel.answer = dir.filePath(QStringLiteral("x.pdf"));
    exports.start(ExportFormat::Pdf); // the builder here makes nothing
    EXPECT_EQ(exports.errorText(), "Couldn't save the PDF file: the document could not be drawn.");
    panel.answer.reset();
    // A cancel leaves the last error in place; the next successful export clears it.
    exports.start(ExportFormat::Csv); // cancelled: the error stays
    EXPECT_TRUE(exports.error().has_value());
    panel.answer = dir.filePath(QStringLiteral("x.csv"));
    exports.start(ExportFormat::Csv);
    EXPECT_FALSE(exports.error().has_value());

    // The custom end is March 17, 2025. From March 16, 2024 that makes 367 days and is capped;
    // from the 17th it makes 366 and is allowed. With an entry present, the cap alone decides
    // whether export is disabled.
    for (const auto& [from, capped] : {std::pair{"2024-03-16T10:00:00Z", true}, {"2024-03-17T10:00:00Z", false}}) {
        p.setCustomFrom(at(from));
        p.selectRange(ReportRange::Custom);
        EXPECT_EQ(exports.capped(), capped) << from << " span " << p.report().spanDays;
        EXPECT_EQ(exports.disabled(), capped);
    }
    p.selectRange(ReportRange::Year);
    EXPECT_FALSE(exports.capped());
}

TEST_F(ReportPeriodTest, ProjectFilterField)
{
    // Two rows exist without any project: the first carries no value and means no filter, the
    // second carries the key for tasks without a project.
    EXPECT_EQ(projectFilterOptions({}),
              (QList<ProjectFilterOption>{{"All projects", std::nullopt, false}, {"Untagged", untaggedKey, false}}));
    // Projects of the same name stay separate rows, told apart by their id.
    const auto options = projectFilterOptions({tag("A", "Same"), tag("B", "Same")});
    ASSERT_EQ(options.size(), 4);
    EXPECT_EQ(options[2], (ProjectFilterOption{"Same", "A", true}));
    EXPECT_EQ(options[3], (ProjectFilterOption{"Same", "B", false}));
    // An empty value matches an empty selection, so the first row is the selected one while no
    // filter is set.
    EXPECT_TRUE(isFilterOptionSelected(std::nullopt, std::nullopt));
    EXPECT_FALSE(isFilterOptionSelected(QStringLiteral("A"), std::nullopt));

    ReportPeriod& p = page();
    ProjectFilterField field(p, *store);
    QSignalSpy choices(&field, &ProjectFilterField::choicesChanged);
    EXPECT_EQ(field.label(), "All projects");
    field.select(untaggedKey);
    EXPECT_EQ(choices.count(), 1);
    EXPECT_EQ(field.label(), "Untagged");
    // The store has no projects here, so the two fixed rows are all there is, with the selected
    // mark now on the second.
    const QVariantList rows = field.options();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].toMap().value("selected").toBool());
    EXPECT_TRUE(rows[1].toMap().value("selected").toBool());
    EXPECT_EQ(rows[1].toMap().value("value").toString(), untaggedKey);
    field.toggle();
    EXPECT_TRUE(field.isOpen());
    field.toggle();
    EXPECT_FALSE(field.isOpen());
    field.toggle();
    // Selecting closes an open list. The id is stored as given, though no project in the store has
    // it.
    field.select(QStringLiteral("B"));
    EXPECT_FALSE(field.isOpen());
    EXPECT_EQ(p.selectedProjectId(), "B");
    field.toggle();
    // Dismissing closes the list too, but leaves the chosen project as it was.
    field.dismiss();
    EXPECT_FALSE(field.isOpen());
    EXPECT_EQ(p.selectedProjectId(), "B");
    field.toggle();
    field.select(QStringLiteral("B")); // the selected row again: same value, closed
    EXPECT_FALSE(field.isOpen());
    EXPECT_EQ(p.selectedProjectId(), "B");
}

// On workers the period changes at once and its report follows; the reports of
// periods left meanwhile are dropped.
TEST_F(ReportPeriodTest, OnWorkersAPeriodLeftMeanwhileDropsItsReport)
{
    QThreadPool workers;
    // With a single thread, the job that waits on the gate keeps the report jobs queued behind it,
    // so the steps below surely happen before a report can be made.
    workers.setMaxThreadCount(1);
    QSemaphore gate;
    workers.start([&] { gate.acquire(); }); // holds the one worker until the test lets go
    ReportPeriod& p = page();
    // Set before appear(), so that the first report already goes to the pool instead of being
    // computed in place.
    p.setWorkers(&workers);
    p.appear();
    EXPECT_TRUE(p.pending());
    p.stepRange(-1);
    p.stepRange(-1);
    // Two steps back from March. The dates do not wait for a worker, while the count below shows
    // that no report has arrived yet.
    EXPECT_EQ(p.rangeFrom(), "2025-01-01"); // at once
    EXPECT_EQ(p.computations(), 0);
    gate.release();
    ASSERT_TRUE(processEventsUntil([&] { return !p.pending(); }));
    // Waits for jobs still in the pool and then delivers what they posted, so a late report for
    // March or February would show up in the count.
    workers.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(p.computations(), 1); // January's; March's and February's came to nothing
    ASSERT_FALSE(p.report().buckets.isEmpty());
    EXPECT_EQ(p.report().buckets.first().from, "2025-01-01");
}
