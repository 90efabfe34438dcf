// Reports over a heavy user's year: 5,000 tasks and 100,000 entries: the engine's
// computation and exports, and the reports page in the app as it runs (its one
// composition, its window offscreen, the history on disk as a relaunch finds it).
#include "HistoryGenerator.h"
#include "app/Composition.h"
#include "app/QuickRenderer.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "reports/ExportFormats.h"
#include "reports/ReportComputation.h"
#include "reports/pdf/PdfExport.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/StoreHistory.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "ui/reports/ReportsPageModel.h"
#include "ui/shell/ContentViewModel.h"
#include "ui/shell/RootModel.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(PendroPlugin)

namespace {

struct Year
{
    History history = makeHistory(5000, 100000, 365);
    QList<TagModel> tags;
    TasksById tasksById{history.tasks};
    QHash<QString, TagModel> tagsById;
    QTimeZone zone{"Europe/Berlin"};
    QDateTime now = QDateTime::currentDateTimeUtc();
    QString today = dayKeyOf(now, zone);
    QString yearAgo = dayKeyOf(now.addDays(-364), zone);

    Year()
    {
        for (int i = 0; i < 7; ++i) {
            TagModel tag;
            tag.id = QStringLiteral("PROJECT-%1").arg(i);
            tag.name = QStringLiteral("Project %1").arg(i);
            tag.colorIndex = i;
            tags.append(tag);
            tagsById.insert(tag.id, tag);
        }
    }

    ReportData report(ReportRange range, const QString& from, std::optional<QString> project = {}) const
    {
        return computeReport(history.entries, tasksById, tagsById, {from, today, range, std::move(project)}, now, zone);
    }
};

const Year& year()
{
    static const Year y;
    return y;
}

// The last 365 days by day buckets: a custom range that long is monthly, so the
// day walk is measured by a year of months and by the month views below.
void BM_YearReport(benchmark::State& state)
{
    const Year& y = year();
    for (auto _ : state)
        benchmark::DoNotOptimize(y.report(ReportRange::Custom, y.yearAgo));
    state.counters["entries"] = double(y.report(ReportRange::Custom, y.yearAgo).entries.size());
}
BENCHMARK(BM_YearReport)->Unit(benchmark::kMillisecond);

void BM_YearReportOneProject(benchmark::State& state)
{
    const Year& y = year();
    for (auto _ : state)
        benchmark::DoNotOptimize(y.report(ReportRange::Custom, y.yearAgo, QStringLiteral("PROJECT-3")));
}
BENCHMARK(BM_YearReportOneProject)->Unit(benchmark::kMillisecond);

void BM_MonthReportByDay(benchmark::State& state)
{
    const Year& y = year();
    const QString from = dayKeyOf(y.now.addDays(-30), y.zone);
    for (auto _ : state)
        benchmark::DoNotOptimize(y.report(ReportRange::Custom, from));
}
BENCHMARK(BM_MonthReportByDay)->Unit(benchmark::kMillisecond);

void BM_YearCsv(benchmark::State& state)
{
    const Year& y = year();
    const ReportData report = y.report(ReportRange::Custom, y.yearAgo);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildCSV(report.entries, y.history.tasks, y.tags, y.now, y.zone));
}
BENCHMARK(BM_YearCsv)->Unit(benchmark::kMillisecond);

void BM_MonthPdf(benchmark::State& state)
{
    const Year& y = year();
    const QString from = dayKeyOf(y.now.addDays(-30), y.zone);
    const ReportData report = y.report(ReportRange::Custom, from);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = buildPDF(report.entries, y.history.tasks, y.tags, from, y.today, y.now, y.zone);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["entries"] = double(report.entries.size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_MonthPdf)->Unit(benchmark::kMillisecond);

// The app over the year's history, launched again after the history became rows:
// the store holds the last days, the rest stays on disk until something reads it.
struct RunningApp
{
    QTemporaryDir dir;
    SystemClock clock;
    std::unique_ptr<Composition> app;
    QQuickWindow* window = nullptr;
    int framesDrawn = 0;

    RunningApp()
    {
        QuickRenderer::applyForThisMachine(); // the renderer (and painting threads) the app would pick
        Paths::setAppDataDirForTesting(dir.path());
        writePendroProfile(dir.path(), makeHistory(5000, 100000, 365));
        SqliteUserDefaults(Paths::defaultsFile()).setBool(SettingsKeys::onboardingCompleted, true);
        launch(); // the records move into rows once
        app.reset();
        launch();
    }
    ~RunningApp()
    {
        app.reset();
        Paths::setAppDataDirForTesting(QString());
    }

    void launch()
    {
        Composition::Inputs inputs;
        inputs.makeDesktop = [&](const UserDefaults&) {
            auto made = std::make_unique<FakeDesktop>(clock, dir.filePath(QStringLiteral("recordings")));
            // signed in, with no backend to reach: the pulls end at once
            made->keyring.putItem(QStringLiteral("pendro-bench"), TokenStore::tokenAccount, "session-token");
            return made;
        };
        inputs.keychainService = QStringLiteral("pendro-bench");
        app = std::make_unique<Composition>(std::move(inputs));
        app->showWindow();
        window = app->window();
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++framesDrawn; });
        processEventsUntil([&] { return app->store().isStarted() && app->root().root() == RootModel::Root::Content; },
                           std::chrono::minutes(5));
    }

    ReportsPageModel* page() const
    {
        // the page the loader shows now (the one left may not be gone yet)
        auto* loader = window ? window->findChild<QQuickItem*>(QStringLiteral("pageLoader")) : nullptr;
        auto* item = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        // a page named by file sits in a loader of its own
        if (item && item->objectName() != QStringLiteral("reportsPage"))
            item = item->property("item").value<QQuickItem*>();
        return item && item->objectName() == QStringLiteral("reportsPage")
                   ? item->property("model").value<ReportsPageModel*>()
                   : nullptr;
    }
    // Chosen from an event, as a click on the sidebar is: a page left while no event
    // is being handled would be deleted only when a loop returns, which the bench's
    // loop never does, and the pages left would pile up for the collector to mark.
    void select(const char* section)
    {
        const QString name = QString::fromLatin1(section);
        ContentViewModel* content = app->root().content();
        QMetaObject::invokeMethod(
            content, [content, name] { content->selectSectionByName(name); }, Qt::QueuedConnection);
        processEventsUntil([&] { return content->selectedSectionName() == name; });
    }
};

std::unique_ptr<RunningApp>& runningAppSlot()
{
    static std::unique_ptr<RunningApp> app;
    return app;
}

// Made once, and gone before the application object is.
RunningApp& runningApp()
{
    auto& app = runningAppSlot();
    if (!app) {
        app = std::make_unique<RunningApp>();
        qAddPostRoutine([] { runningAppSlot().reset(); });
    }
    return *app;
}

// The longest time the main thread went without turning its event loop, from a
// timer that asks for a turn every millisecond, and the calls timed in between.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
        m_last.start();
    }
    void tick()
    {
        m_longest = std::max(m_longest, m_last.nsecsElapsed());
        m_last.restart();
    }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    qint64 m_longest = 0;
};

// The page's figures are made once their loader holds them and they show (their
// rows are made turns after the cards).
bool figuresMade(const RunningApp& a)
{
    auto* loader = a.window->findChild<QQuickItem*>(QStringLiteral("figuresLoader"));
    auto* figures = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    return figures && figures->isVisible();
}

// The figures are on the page: computed, made, handed to the view, and a frame laid
// out and drawn after that. Waited for by turning the loop, never by sleeping, which
// the stall meter would count as the page's.
void waitForFigures(RunningApp& a)
{
    processEventsUntil([&] { return a.page() && !a.page()->pending() && figuresMade(a); }, std::chrono::minutes(1));
    const int drawn = a.framesDrawn;
    a.window->update();
    processEventsUntil([&] { return a.framesDrawn > drawn; }, std::chrono::minutes(1));
}

// The page shown is drawn and the one left let go (its collection is queued two
// turns after the choice), as they are by the time a user chooses again: else
// the page left would be let go in the turn that makes the next.
void settleOnPage(RunningApp& a)
{
    const int drawn = a.framesDrawn;
    a.window->update();
    processEventsUntil([&] { return a.framesDrawn > drawn; }, std::chrono::minutes(1));
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

// From the sidebar's choice of Reports to the month's figures on the page.
void BM_PageFirstFigures(benchmark::State& state)
{
    RunningApp& a = runningApp();
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        a.select("home");
        settleOnPage(a);
        StallMeter meter;
        state.ResumeTiming();
        a.select("reports");
        meter.tick(); // the page's making counts as one stall
        waitForFigures(a);
        meter.tick(); // and so does the turn that drew the figures
        state.PauseTiming();
        stall = std::max(stall, meter.longestMs());
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["entries"] = double(a.page()->period()->report().entries.size());
    state.counters["entries_in_memory"] = double(a.app->store().loadedTimeEntries().size());
    state.counters["history_loaded"] = a.app->store().history().isWholeRead();
}
BENCHMARK(BM_PageFirstFigures)->Unit(benchmark::kMillisecond)->Iterations(10);

// A click on the page's Previous or Next, as the user gives it: through the window,
// so the app sees the input.
void click(RunningApp& a, const char* button)
{
    auto* item = a.window->findChild<QQuickItem*>(QString::fromLatin1(button));
    if (!item) {
        std::fprintf(stderr, "report_bench: no %s on the page\n", button);
        std::exit(1);
    }
    const QPoint at = item->mapToScene(item->boundingRect().center()).toPoint();
    // press and release come in turns of their own, as a hand gives them
    QTest::mousePress(a.window, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    QTest::mouseRelease(a.window, Qt::LeftButton, {}, at);
}

// Previous or Next on the open page, to that month's figures.
void BM_PagePeriodChange(benchmark::State& state)
{
    RunningApp& a = runningApp();
    a.select("reports");
    waitForFigures(a);
    double stall = 0;
    int step = -1;
    for (auto _ : state) {
        StallMeter meter;
        click(a, step < 0 ? "previousButton" : "nextButton");
        meter.tick();
        waitForFigures(a);
        meter.tick();
        state.PauseTiming();
        stall = std::max(stall, meter.longestMs());
        step = -step;
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["history_loaded"] = a.app->store().history().isWholeRead();
}
BENCHMARK(BM_PagePeriodChange)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
