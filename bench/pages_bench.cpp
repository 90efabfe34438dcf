// The projects page and the dictionary page: the projects' figures over a large
// history, a large paste into the dictionary, and each page opened in the app as
// it runs (its one composition, its window offscreen) to its first frame.
#include "app/Composition.h"
#include "app/ContentViewModel.h"
#include "app/RootModel.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "net/TokenStore.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "ui/projects/ProjectStats.h"

#include "HistoryGenerator.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(PendroPlugin)

namespace {

constexpr int projectCount = 200;

QList<TagModel> projects()
{
    QList<TagModel> tags;
    for (int i = 0; i < projectCount; ++i)
        tags.append(TagModel{QStringLiteral("tag-%1").arg(i), QStringLiteral("Project %1").arg(i), i % 10, {}, {}});
    return tags;
}

// 200 projects, 2,000 tasks, 100k entries over two years: the figures of every row.
void BM_ProjectStats(benchmark::State& state)
{
    History history = makeHistory(2000, 100'000, 730);
    for (qsizetype i = 0; i < history.tasks.size(); ++i)
        history.tasks[i].tagId = QStringLiteral("tag-%1").arg(i % projectCount);
    const QList<TagModel> tags = projects();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectStats::rows(tags, history.tasks, history.entries, now, zone));
}
BENCHMARK(BM_ProjectStats)->Unit(benchmark::kMillisecond);

// 5,000 pasted lines into the dictionary: parsed, stored and queued in one transaction.
void BM_BulkImport5000(benchmark::State& state)
{
    QTemporaryDir dir;
    Paths::setAppDataDirForTesting(dir.path());
    SystemClock clock;
    SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
    SuppressionWindow suppression(clock);
    SyncOutbox::Dependencies od;
    od.defaults = &defaults;
    od.clock = &clock;
    od.suppression = &suppression;
    SyncOutbox outbox(od);
    outbox.setPaused(true);
    SyncService sync(SyncService::Dependencies{&outbox, &clock});
    DictionaryManager dictionary(DictionaryManager::Dependencies{&defaults, &clock, &sync, &outbox, &suppression});
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("term%1 (hint %1)").arg(i);
    const QString text = lines.join(u'\n');
    for (auto _ : state) {
        state.PauseTiming();
        dictionary.clearAll();
        outbox.clear();
        state.ResumeTiming();
        if (dictionary.importBulk(text, std::nullopt) != 5000)
            state.SkipWithError("not every term was imported");
    }
    Paths::setAppDataDirForTesting(QString());
}
BENCHMARK(BM_BulkImport5000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The app with 200 projects, 400 tasks and 100k entries, and 5,000 terms: from the
// page's selection to its first frame.
void BM_OpenPage(benchmark::State& state, const char* section)
{
    QTemporaryDir dir;
    Paths::setAppDataDirForTesting(dir.path());
    History history = makeHistory(400, 100'000, 730);
    writePendroProfile(dir.path(), history);
    SqliteUserDefaults(Paths::defaultsFile()).setBool(SettingsKeys::onboardingCompleted, true);

    SystemClock clock;
    Composition::Inputs inputs;
    inputs.makeDesktop = [&](const UserDefaults&) {
        auto made = std::make_unique<FakeDesktop>(clock, dir.filePath(QStringLiteral("recordings")));
        made->keyring.putItem(QStringLiteral("pendro-bench"), TokenStore::tokenAccount, "session-token");
        return made;
    };
    inputs.keychainService = QStringLiteral("pendro-bench");
    Composition app(std::move(inputs));
    if (!app.showWindow()) {
        state.SkipWithError("the window could not be made");
        return;
    }
    processEventsUntil([&] { return app.store().isStarted() && app.root().root() == RootModel::Root::Content; });
    if (!app.root().content()) {
        state.SkipWithError("the main content was not shown");
        return;
    }
    AppStore& store = app.store();
    for (int i = 0; i < projectCount; ++i)
        store.createTag(QStringLiteral("Project %1").arg(i));
    for (qsizetype i = 0; i < store.tasks().size(); ++i)
        store.assignTag(store.tasks()[i].id, store.tags()[i % projectCount].id);
    QStringList personal, perProject;
    for (int i = 0; i < 2600; ++i)
        personal << QStringLiteral("term%1 (hint %1)").arg(i);
    app.dictionary().importBulk(personal.join(u'\n'), std::nullopt);
    for (int i = 0; i < projectCount; ++i)
        app.dictionary().importBulk(QStringLiteral("alpha%1\nbeta%1\ngamma%1\ndelta%1\nepsilon%1\nzeta%1\neta%1\ntheta%1\n"
                                                   "iota%1\nkappa%1\nlambda%1\nmu%1")
                                        .arg(i),
                                    store.tags()[i].id);
    if (app.dictionary().count() != 5000)
        state.SkipWithError("the dictionary does not hold 5,000 terms");

    QQuickWindow* window = app.window();
    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    const auto showAndWait = [&](const QString& name) {
        swapped = false;
        app.root().content()->selectSectionByName(name);
        window->requestUpdate();
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    for (auto _ : state) {
        state.PauseTiming();
        showAndWait(QStringLiteral("home"));
        state.ResumeTiming();
        showAndWait(QString::fromLatin1(section));
    }
    Paths::setAppDataDirForTesting(QString());
}
BENCHMARK_CAPTURE(BM_OpenPage, projects, "projects")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_OpenPage, dictionary, "dictionary")->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
