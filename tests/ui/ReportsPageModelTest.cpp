// The reports page's model over a real store: the narrative's loading (one
// request for a burst of period changes, late and stale answers dropped, failures
// shown as nothing) and the rows it hands the chart and the lists.
#include "ui/reports/ReportsPageModel.h"
#include "platform/SqliteUserDefaults.h"
#include "reports/ReportPresentation.h"
#include "store/AppStore.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "ui/design/LocalCalendar.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// The narrative as a test answers it: each request waits until the test answers it.
struct ScriptedNarrative
{
    struct Request
    {
        QDate from;
        QDate to;
        std::shared_ptr<std::optional<std::optional<QString>>> answer =
            std::make_shared<std::optional<std::optional<QString>>>();
    };
    QList<Request> requests;
    std::shared_ptr<int> answered = std::make_shared<int>(0); // requests whose answer went back

    NarrativeSource source()
    {
        return [this](QDate from, QDate to) -> QCoro::Task<std::optional<QString>> {
            requests.append({from, to});
            const auto answer = requests.last().answer;
            const auto count = answered;
            while (!answer->has_value())
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            ++*count;
            co_return **answer;
        };
    }
    void answer(qsizetype i, std::optional<QString> text) { *requests[i].answer = std::move(text); }
    bool allAnswered() const { return *answered == requests.size(); }
    void clear() // after every request was answered
    {
        requests.clear();
        *answered = 0;
    }
};

class ReportsPageModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        store = std::make_unique<AppStore>(AppStore::Dependencies{defaults.get(), &clock, &tick});
        store->start();
        services = std::make_unique<ReportServices>(
            ReportServices::Dependencies{store.get(), &clock, &calendar, nullptr, &workers, narrative.source()});
    }
    void TearDown() override
    {
        for (auto& r : narrative.requests)
            if (!r.answer->has_value())
                *r.answer = std::optional<QString>();
        processEventsUntil([&] { return narrative.allAnswered(); }); // lets the scripted requests end
    }
    std::unique_ptr<ReportsPageModel> open()
    {
        auto model = std::make_unique<ReportsPageModel>();
        model->setServices(services.get());
        model->componentComplete();
        return model;
    }
    // The narrative's settling wait passes: a load waiting for it sends its request.
    void settle() { clock.advance(NarrativeLoader::settleDelay); }

    QTemporaryDir dir;
    ManualClock clock{at("2025-03-17T10:00:00Z"), QTimeZone("Europe/Berlin")};
    TimeTick tick{at("2025-03-17T10:00:00Z")};
    LocalCalendar calendar{&clock};
    QThreadPool workers;
    ScriptedNarrative narrative;
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<ReportServices> services;
};

} // namespace

TEST_F(ReportsPageModelTest, TheNarrativeOfThePeriodIsShownWhenItComes)
{
    auto model = open();
    clock.advance(NarrativeLoader::settleDelay - std::chrono::milliseconds(1));
    EXPECT_TRUE(narrative.requests.isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(narrative.requests.size(), 1);
    EXPECT_EQ(narrative.requests[0].from, QDate(2025, 3, 1));
    EXPECT_EQ(narrative.requests[0].to, QDate(2025, 3, 31));
    EXPECT_FALSE(model->narrativeVisible()); // nothing before the answer
    EXPECT_EQ(model->narrativeCaption(), "AI · SUMMARY");

    narrative.answer(0, QStringLiteral("A steady month."));
    ASSERT_TRUE(processEventsUntil([&] { return model->narrativeVisible(); }));
    EXPECT_EQ(model->narrativeText(), "A steady month.");

    // a filter narrows the rest of the page, not the narrative
    model->filter()->select(untaggedKey);
    EXPECT_EQ(model->narrativeCaption(), "AI · SUMMARY · ALL PROJECTS");
    model->filter()->select(std::nullopt);
    EXPECT_EQ(model->narrativeCaption(), "AI · SUMMARY");
    settle();
    EXPECT_EQ(narrative.requests.size(), 1);
}

TEST_F(ReportsPageModelTest, ABurstOfPeriodChangesSendsOneRequestAndAStaleAnswerIsDropped)
{
    auto model = open();
    settle();
    ASSERT_EQ(narrative.requests.size(), 1);
    narrative.answer(0, QStringLiteral("March."));
    ASSERT_TRUE(processEventsUntil([&] { return model->narrativeText() == "March."; }));

    model->period()->stepRange(-1);
    clock.advance(std::chrono::milliseconds(100));
    model->period()->stepRange(-1);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(narrative.requests.size(), 1); // the second change started the wait again
    settle();
    ASSERT_EQ(narrative.requests.size(), 2);
    EXPECT_EQ(narrative.requests[1].from, QDate(2025, 1, 1));
    EXPECT_EQ(model->narrativeText(), "March."); // kept while the next one loads

    // the period moves again while January's request runs: its answer is dropped
    model->period()->stepRange(1);
    settle();
    ASSERT_EQ(narrative.requests.size(), 3);
    narrative.answer(1, QStringLiteral("January."));
    ASSERT_TRUE(processEventsUntil([&] { return *narrative.answered == 2; }));
    EXPECT_EQ(model->narrativeText(), "March.");
    narrative.answer(2, QStringLiteral("February."));
    ASSERT_TRUE(processEventsUntil([&] { return model->narrativeText() == "February."; }));
    EXPECT_EQ(narrative.requests.size(), 3);
}

TEST_F(ReportsPageModelTest, AFailureOrAnEmptyTextShowsNoCard)
{
    struct Case
    {
        std::optional<QString> answer;
    };
    for (const Case& c : {Case{std::nullopt}, Case{QString()}}) {
        narrative.clear();
        auto model = open();
        settle();
        ASSERT_EQ(narrative.requests.size(), 1);
        narrative.answer(0, QStringLiteral("Shown."));
        ASSERT_TRUE(processEventsUntil([&] { return model->narrativeVisible(); }));
        model->period()->stepRange(-1);
        settle();
        ASSERT_EQ(narrative.requests.size(), 2);
        narrative.answer(1, c.answer);
        ASSERT_TRUE(processEventsUntil([&] { return !model->narrativeVisible(); }));
    }
}

TEST_F(ReportsPageModelTest, APageClosedWhileItsNarrativeLoadsIsNotTouched)
{
    auto model = open();
    settle();
    ASSERT_EQ(narrative.requests.size(), 1);
    model.reset();
    narrative.answer(0, QStringLiteral("Too late."));
    ASSERT_TRUE(processEventsUntil([&] { return narrative.allAnswered(); })); // and comes to nothing
    // and a page closed before its wait ended sends nothing
    auto again = open();
    again.reset();
    settle();
    EXPECT_EQ(narrative.requests.size(), 1);
}

TEST_F(ReportsPageModelTest, TheRowsFollowTheReport)
{
    const QString task = *store->lifecycle().startTask(QStringLiteral("Write ‮evil‬ <b>report</b>"));
    clock.advance(std::chrono::minutes(90));
    store->lifecycle().stopActive(task);
    auto model = open();
    ASSERT_TRUE(processEventsUntil([&] { return !model->pending(); }));
    const ReportData& report = model->period()->report();
    const ChartLayout chart = chartLayout(report);
    ASSERT_EQ(model->bars()->count(), chart.bars.size());
    EXPECT_EQ(model->bars()->get(16).value("label").toString(), chart.bars[16].label);
    EXPECT_DOUBLE_EQ(model->bars()->get(16).value("fraction").toDouble(), 1.0);
    ASSERT_EQ(model->projects()->count(), 1);
    EXPECT_EQ(model->projects()->get(0).value("name").toString(), "Untagged");
    EXPECT_EQ(model->projects()->get(0).value("shareText").toString(), "100%");
    ASSERT_EQ(model->tasks()->count(), 1);
    EXPECT_EQ(model->tasks()->get(0).value("title").toString(), "Write ‮evil‬ <b>report</b>");
    EXPECT_EQ(model->tasks()->get(0).value("durationText").toString(), "1h 30m");
    EXPECT_EQ(model->totalText(), "1h 30m 00s");
    EXPECT_TRUE(model->nextDisabled()); // the current month reaches past today
}

// New rows change the rows in place and add or remove only the difference at the
// end: a view keeps the items it has.
TEST(RowsModelTest, RowsChangeInPlaceAndOnlyTheDifferenceComesOrGoes)
{
    const auto rows = [](std::initializer_list<int> values) {
        QList<QVariantMap> out;
        for (int v : values)
            out.append({{QStringLiteral("value"), v}});
        return out;
    };
    struct Case
    {
        const char* name;
        QList<QVariantMap> before;
        QList<QVariantMap> after;
        int changed;  // rows told changed in place
        int inserted; // rows added at the end
        int removed;  // rows dropped from the end
    };
    const Case cases[] = {
        {"same number", rows({1, 2, 3}), rows({4, 5, 6}), 3, 0, 0},
        {"more", rows({1, 2}), rows({4, 5, 6, 7}), 2, 2, 0},
        {"fewer", rows({1, 2, 3, 4}), rows({5}), 1, 0, 3},
        {"from none", {}, rows({1, 2}), 0, 2, 0},
        {"to none", rows({1, 2}), {}, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowsModel model({"value"});
        model.setRows(c.before);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy count(&model, &RowsModel::countChanged);
        model.setRows(c.after);
        EXPECT_EQ(reset.size(), 0);
        int changedRows = 0;
        for (const auto& args : changed)
            changedRows += args[1].toModelIndex().row() - args[0].toModelIndex().row() + 1;
        EXPECT_EQ(changedRows, c.changed);
        const auto span = [](const QSignalSpy& spy) {
            return spy.isEmpty() ? 0 : spy[0][2].toInt() - spy[0][1].toInt() + 1;
        };
        EXPECT_EQ(span(inserted), c.inserted);
        EXPECT_EQ(span(removed), c.removed);
        EXPECT_EQ(count.size(), c.before.size() == c.after.size() ? 0 : 1);
        ASSERT_EQ(model.count(), c.after.size());
        for (int i = 0; i < model.count(); ++i)
            EXPECT_EQ(model.data(model.index(i), Qt::UserRole), c.after[i].value(QStringLiteral("value")));
    }
}

// Keyed rows: a row is the row of the same key wherever it stands, so the rows
// kept at both ends stay made and only those between are dropped and made.
TEST(RowsModelTest, KeyedRowsKeepTheRowsOfTheSameKey)
{
    const auto rows = [](const QString& keys) {
        QList<QVariantMap> out;
        for (QChar key : keys)
            out.append({{QStringLiteral("key"), QString(key)}, {QStringLiteral("value"), keys}});
        return out;
    };
    struct Case
    {
        const char* before;
        const char* after;
        QString spans; // "-first..last" removed, "+first..last" inserted, in order
        int changed;
    };
    const Case cases[] = {
        {"abc", "abc", "", 3},       {"abc", "ac", "-1..1", 2},          {"abc", "xabc", "+0..0", 3},
        {"abc", "abcx", "+3..3", 3}, {"abcd", "axyd", "-1..2 +1..2", 2}, {"", "ab", "+0..1", 0},
        {"ab", "", "-0..1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " to " + c.after);
        RowsModel model({"key", "value"}, "key");
        model.setRows(rows(QString::fromLatin1(c.before)));
        QStringList spans;
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
            spans << QStringLiteral("-%1..%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            spans << QStringLiteral("+%1..%2").arg(first).arg(last);
        });
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setRows(rows(QString::fromLatin1(c.after)));
        EXPECT_EQ(spans.join(u' '), c.spans);
        int changedRows = 0;
        for (const auto& args : changed)
            changedRows += args[1].toModelIndex().row() - args[0].toModelIndex().row() + 1;
        EXPECT_EQ(changedRows, c.changed);
        // every row holds its new values
        for (int i = 0; i < model.count(); ++i)
            EXPECT_EQ(model.get(i).value(QStringLiteral("value")).toString(), QString::fromLatin1(c.after));
    }
}

// A view may read the model before its services are set (the order QML sets them
// in is its own): every text it read then is told to be read again.
TEST_F(ReportsPageModelTest, WhatWasReadBeforeTheServicesIsToldAgain)
{
    ReportsPageModel model;
    EXPECT_EQ(model.filter(), nullptr);
    EXPECT_EQ(model.totalCaption(), QString());
    QSignalSpy parts(&model, &ReportsPageModel::servicesChanged);
    QSignalSpy filter(&model, &ReportsPageModel::filterChanged);
    QSignalSpy period(&model, &ReportsPageModel::periodChanged);
    QSignalSpy report(&model, &ReportsPageModel::reportChanged);
    QSignalSpy dates(&model, &ReportsPageModel::customDatesChanged);
    model.setServices(services.get());
    EXPECT_EQ(filter.count(), 1);
    EXPECT_EQ(period.count(), 1);
    EXPECT_EQ(report.count(), 1);
    EXPECT_EQ(dates.count(), 1);
    EXPECT_EQ(parts.count(), 1);
    EXPECT_EQ(model.filter()->label(), QStringLiteral("All projects"));
}

// Figures awaited for a moment show faint until they come; quicker ones are
// swapped without a flash.
TEST_F(ReportsPageModelTest, FiguresShowFaintOnlyWhenAwaitedForAMoment)
{
    workers.setMaxThreadCount(1);
    std::atomic<bool> release = false;
    workers.start([&] {
        while (!release)
            std::this_thread::yield();
    });
    auto model = open();
    QSignalSpy faint(model.get(), &ReportsPageModel::figuresFaintChanged);
    ASSERT_TRUE(model->pending());
    EXPECT_FALSE(model->figuresReady()) << "no figures to make yet";
    clock.advance(ReportsPageModel::faintDelay - std::chrono::milliseconds(1));
    EXPECT_FALSE(model->figuresFaint());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(model->figuresFaint());

    release = true;
    ASSERT_TRUE(processEventsUntil([&] { return !model->pending(); }));
    EXPECT_FALSE(model->figuresFaint());
    EXPECT_EQ(faint.count(), 2);
    EXPECT_TRUE(model->figuresReady());
    EXPECT_EQ(model->bars()->rowCount(), chartLayout(model->period()->report()).bars.size())
        << "the rows are there when the figures are made";

    // the clock stands still: the next period's figures come before the moment
    model->period()->stepRange(-1);
    ASSERT_TRUE(model->pending());
    EXPECT_TRUE(model->figuresReady()) << "the figures made stay while the next come";
    ASSERT_TRUE(processEventsUntil([&] { return !model->pending(); }));
    clock.advance(ReportsPageModel::faintDelay);
    EXPECT_FALSE(model->figuresFaint());
    EXPECT_EQ(faint.count(), 2);
}
