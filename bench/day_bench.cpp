// The day view at a heavy user's scale: the refresh of the day's cards after one
// store change over 5k tasks / 100k entries, and the frame time while a day of 200
// cards scrolls in an offscreen window.
#include "platform/AppearanceSource.h"
#include "platform/Clock.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/UserDefaults.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "store/ViewedDays.h"
#include "ui/day/DayView.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/LocalCalendar.h"
#include "ui/design/Theme.h"
#include "ui/design/ThemeManager.h"
#include "ui/home/HomeModels.h"

#include "HistoryGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A store with the day view and strip on top of it, over a profile folder of its own. The order of
// the members matters: later ones hold pointers to earlier ones, and destruction runs backwards,
// so the views go before the store, the store before its defaults, and the folder last.
struct Profile
{
    QTemporaryDir dir;
    SystemClock clock;
    TimeTick tick{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<LocalCalendar> calendar;
    std::unique_ptr<DayView> day;
    std::unique_ptr<DayStripModel> strip;

    explicit Profile(const History& history)
    {
        // The profile is written through a separate connection, closed on return, before the
        // store's own is opened on the same file.
        writePendroProfile(dir.path(), history);
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        store = std::make_unique<AppStore>(AppStore::Dependencies{defaults.get(), &clock, &tick});
        store->start();
        calendar = std::make_unique<LocalCalendar>(&clock);
        day = std::make_unique<DayView>(
            DayView::Dependencies{store.get(), &tick, &clock, calendar.get(), defaults.get()});
        strip = std::make_unique<DayStripModel>(store.get());
    }
};

void BM_DayCardsRefreshAfterOneChange(benchmark::State& state)
{
    // Static, because the library may call this function several times while it looks for an
    // iteration count, and the large profile should be built only once.
    static Profile p(makeHistory(5'000, 100'000));
    // A copy, so the id used below stays valid while the store changes. The newest switch is about
    // 4.7 minutes old, so just after midnight there may be none for today.
    const QList<SwitchLog> logs = p.store->days().dateSwitchLogs();
    if (logs.isEmpty()) {
        state.SkipWithError("no switch record today");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter makes the text differ each time within a run, so every refresh follows a
        // real change; the change itself is not timed.
        p.store->lifecycle().setSwitchReason(logs.last().id, QStringLiteral("reason %1").arg(++n));
        state.ResumeTiming();
        p.day->cards()->refresh();
    }
    // Entries begin every 315,360 ms, about 274 a day, so the work measured depends on the hour;
    // the card count lets results be compared.
    state.counters["cards"] = p.day->cards()->rowCount();
}
BENCHMARK(BM_DayCardsRefreshAfterOneChange)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A day of 200 tasks, each with a closed entry today, the last still running.
History twoHundredCards()
{
    History h = makeHistory(200, 200, 1);
    // Squeezed into the last minutes, so that every card is today's.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (qsizetype i = 0; i < h.entries.size(); ++i) {
        // Starts are 8 s apart and entries last 7 s: the first of 200 begins 1,600 s (26 min 40 s)
        // ago, the last 8 s ago.
        const qint64 start = now - (h.entries.size() - i) * 8000;
        // Entry i and log i describe the same switch, so both get the same time.
        h.entries[i].startedAt = h.logs[i].switchedAt = isoTimestampMs(start);
        // The last entry has no end and is left so, which keeps its task running.
        if (h.entries[i].endedAt)
            h.entries[i].endedAt = isoTimestampMs(start + 7000), h.entries[i].durationMs = 7000;
    }
    return h;
}

void BM_ScrollFrameTime(benchmark::State& state)
{
    DesignFonts::load();
    static Profile p(twoHundredCards());
    AppearanceSource desktop;
    ThemeManager theme(p.defaults.get(), &desktop);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView); // the window's height is what scrolls
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    // The theme manager and the initial properties have to be in place before setSource(), which
    // creates the page and its bindings.
    Theme::of(&view)->setManager(&theme);
    view.setInitialProperties({{QStringLiteral("day"), QVariant::fromValue(p.day.get())},
                               {QStringLiteral("strip"), QVariant::fromValue(p.strip.get())}});
    // Another host (PENDRO_DAY_BENCH_HOST) measures a variant of the page against this one.
    const QString host =
        qEnvironmentVariable("PENDRO_DAY_BENCH_HOST", QStringLiteral(PENDRO_DAY_TESTS_DIR "/DayPageHost.qml"));
    view.setSource(QUrl::fromLocalFile(host));
    if (view.status() != QQuickView::Ready) {
        state.SkipWithError("page did not load");
        return;
    }
    view.resize(760, 900);
    view.show();
    // The host page must contain an item with this object name that has contentHeight and
    // contentY.
    QQuickItem* scroller = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("scroller"));
    bool swapped = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    // Draws one frame and returns once it has been swapped. The flag is cleared before the update
    // is requested, so an earlier frame does not end the wait.
    const auto frame = [&] {
        swapped = false;
        view.update();
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // One untimed frame first: it lays the page out, so that contentHeight can be read, and keeps
    // the first drawing out of the figures.
    frame();
    const qreal range = scroller->property("contentHeight").toReal() - view.height();
    qreal y = 0;
    for (auto _ : state) {
        y += 37;
        // Past the end the scroll starts over: with a range of 100 the positions are 37, 74, 0,
        // 37. A page shorter than the window stays at 0.
        if (y > range)
            y = 0;
        scroller->setProperty("contentY", y);
        frame();
    }
    state.counters["cards"] = p.day->cards()->rowCount();
}
BENCHMARK(BM_ScrollFrameTime)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
