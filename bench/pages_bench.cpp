// The projects page and the dictionary page: the projects' figures over a large
// history, a large paste into the dictionary (imported, or previewed in the sheet),
// each page opened in the app as it runs (its one composition, its window
// offscreen) to its first frame, and a key typed into the home page's task field,
// to its frame.
#include "app/Composition.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/BulkTerms.h"
#include "store/DictionaryManager.h"
#include "store/StoreChain.h"
#include "store/StoreProjects.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/TextLimits.h"
#include "store/TimeTick.h"
#include "support/BulkPastes.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "ui/dictionary/DictionaryPageModel.h"
#include "ui/projects/ProjectPagesServices.h"
#include "ui/projects/ProjectStats.h"
#include "ui/shell/ContentViewModel.h"
#include "ui/shell/RootModel.h"

#include "HistoryGenerator.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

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
    const StoreChain chain({.defaults = &defaults, .clock = &clock, .suppression = &suppression});
    SyncOutbox& outbox = chain.outbox();
    outbox.drain().setPaused(true);
    DictionaryManager& dictionary = *chain.dictionary();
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

// A paste of 5 MB of lines (about 270,000 terms, past the import's limit) into the
// bulk import sheet. "window": what the paste costs the window's thread (the text
// held, its first lines made, a worker set on it). "counted": until the preview has
// its count, the worker's reading included. The reference reads the same text once,
// counting its line breaks: the least any reading of it costs.
QString fiveMegabytes()
{
    return BulkPastes::memberLine().repeated(5 * 1024 * 1024 / BulkPastes::memberLine().size());
}

using BulkPastes::emojiLine;
using BulkPastes::largestAccepted;

// The text set into the sheet as a paste sets it; `refused`: whether the import
// must refuse it.
void BM_PastePreview(benchmark::State& state, bool untilCounted, QString (*make)(), bool refused)
{
    QTemporaryDir dir;
    Paths::setAppDataDirForTesting(dir.path());
    SystemClock clock;
    SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
    TimeTick tick(clock.now());
    AppStore store(AppStore::Dependencies{&defaults, &clock, &tick});
    DictionaryManager dictionary(DictionaryManager::Dependencies{&defaults, &clock});
    ProjectPagesServices services(store, dictionary, clock);
    DictionaryPageModel page;
    page.setServices(&services);
    const QString text = make();
    for (auto _ : state) {
        page.importSheet()->setText(text);
        if (untilCounted)
            while (page.importSheet()->counting())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        while (page.importSheet()->counting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (page.importSheet()->refused() != refused)
            state.SkipWithError(refused ? "the paste was not refused" : "the paste was refused");
        page.importSheet()->setText(QString());
        state.ResumeTiming();
    }
    Paths::setAppDataDirForTesting(QString());
}
BENCHMARK_CAPTURE(BM_PastePreview, 5MB_window, false, fiveMegabytes, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_PastePreview, 5MB_counted, true, fiveMegabytes, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
// The largest text one import takes (below), pasted.
BENCHMARK_CAPTURE(BM_PastePreview, largestAccepted_window, false, largestAccepted, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_PastePreview, largestAccepted_counted, true, largestAccepted, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
// 9,000 UTF-16 units of joined emoji on one line: too costly for the editor to lay
// out, so held by the model (one term, longer than a term may be).
BENCHMARK_CAPTURE(BM_PastePreview, emoji9000_window, false, emojiLine, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_PastePreview5MB_reference(benchmark::State& state)
{
    const QString text = fiveMegabytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(QStringView(text).count(u'\n'));
}
BENCHMARK(BM_PastePreview5MB_reference)->Unit(benchmark::kMillisecond)->Iterations(10);

// The largest text one import takes: 5,000 terms of 500 characters, each with a
// hint of 500, read beforehand (as the sheet's worker does), then added, saved and
// queued on the window's thread in one transaction. The reference writes the same
// bytes to the same file in one transaction, without the dictionary or the queue:
// the dictionary's value and a row for each term's upload.

struct ImportFile
{
    ImportFile() : defaults(dir.filePath(QStringLiteral("defaults.sqlite"))), suppression(clock)
    {
        Paths::setAppDataDirForTesting(dir.path());
        chain = std::make_unique<StoreChain>(
            StoreChain::Dependencies{.defaults = &defaults, .clock = &clock, .suppression = &suppression});
        outbox = &chain->outbox();
        outbox->drain().setPaused(true);
        dictionary = chain->dictionary();
    }
    ~ImportFile() { Paths::setAppDataDirForTesting(QString()); }

    QTemporaryDir dir;
    SystemClock clock;
    SqliteUserDefaults defaults;
    SuppressionWindow suppression;
    std::unique_ptr<StoreChain> chain;
    SyncOutbox* outbox = nullptr;
    DictionaryManager* dictionary = nullptr;
};

void BM_ImportLargestAccepted(benchmark::State& state)
{
    ImportFile file;
    const BulkTerms read = BulkTerms::read(largestAccepted());
    if (read.refused() || read.terms.size() != BulkTerms::maxTerms) {
        state.SkipWithError("the largest text is not accepted whole");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        file.dictionary->clearAll();
        file.outbox->clear();
        state.ResumeTiming();
        if (file.dictionary->importTerms(read, std::nullopt) != BulkTerms::maxTerms)
            state.SkipWithError("not every term was imported");
    }
}
BENCHMARK(BM_ImportLargestAccepted)->Unit(benchmark::kMillisecond)->Iterations(10);

// The part of the same import that runs on the window's thread: the records, their
// uploads and the stored value made ready beforehand (as the sheet's worker does),
// then written in one transaction.
void BM_ImportLargestAccepted_window(benchmark::State& state)
{
    ImportFile file;
    const BulkTerms read = BulkTerms::read(largestAccepted());
    for (auto _ : state) {
        state.PauseTiming();
        file.dictionary->clearAll();
        file.outbox->clear();
        const DictionaryManager::PreparedImport prepared =
            DictionaryManager::prepareImport(file.dictionary->importBase(), read, std::nullopt);
        state.ResumeTiming();
        if (file.dictionary->applyImport(prepared) != BulkTerms::maxTerms)
            state.SkipWithError("not every term was imported");
    }
}
BENCHMARK(BM_ImportLargestAccepted_window)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ImportLargestAccepted_reference(benchmark::State& state)
{
    ImportFile file;
    const BulkTerms read = BulkTerms::read(largestAccepted());
    QByteArray value;
    QList<QByteArray> rows;
    for (const BulkTerms::Term& t : read.terms) {
        const QByteArray row = QStringLiteral(R"({"id":"%1","term":"%2","hint":"%3","tagId":null})")
                                   .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), t.term, t.hint)
                                   .toUtf8();
        value += row + ',';
        rows << row;
    }
    for (auto _ : state) {
        state.PauseTiming();
        file.defaults.remove(QStringLiteral("reference"));
        file.defaults.removeRows(QStringLiteral("reference"));
        state.ResumeTiming();
        file.defaults.beginGroup();
        file.defaults.setData(QStringLiteral("reference"), value);
        for (qsizetype i = 0; i < rows.size(); ++i)
            file.defaults.putRow(QStringLiteral("reference"), QString::number(i), rows[i]);
        if (!file.defaults.endGroup())
            state.SkipWithError("the reference did not commit");
    }
}
BENCHMARK(BM_ImportLargestAccepted_reference)->Unit(benchmark::kMillisecond)->Iterations(10);

// The app as `main()` composes it over the data folder of this run, through the
// fakes of the desktop, with onboarding done and a session stored; null, after
// telling the benchmark, when its main content does not show.
std::unique_ptr<Composition> startApp(benchmark::State& state, const QString& dir, Clock& clock)
{
    SqliteUserDefaults(Paths::defaultsFile()).setBool(SettingsKeys::onboardingCompleted, true);
    Composition::Inputs inputs;
    inputs.makeDesktop = [dir, &clock](const UserDefaults&) {
        auto made = std::make_unique<FakeDesktop>(clock, dir + QStringLiteral("/recordings"));
        made->keyring.putItem(QStringLiteral("pendro-bench"), TokenStore::tokenAccount, "session-token");
        return made;
    };
    inputs.keychainService = QStringLiteral("pendro-bench");
    auto app = std::make_unique<Composition>(std::move(inputs));
    if (!app->showWindow()) {
        state.SkipWithError("the window could not be made");
        return nullptr;
    }
    processEventsUntil([&] { return app->store().isStarted() && app->root().root() == RootModel::Root::Content; });
    if (!app->root().content()) {
        state.SkipWithError("the main content was not shown");
        return nullptr;
    }
    return app;
}

// Runs the events until the window has drawn a frame since `change`.
void waitForFrame(QQuickWindow* window, const std::function<void()>& change)
{
    bool swapped = false;
    const QMetaObject::Connection seen = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    change();
    window->requestUpdate();
    processEventsUntil([&] { return swapped; });
    QObject::disconnect(seen);
}

// The app with 200 projects, 400 tasks and 100k entries, and 5,000 terms: from the
// page's selection to its first frame.
void BM_OpenPage(benchmark::State& state, const char* section)
{
    QTemporaryDir dir;
    Paths::setAppDataDirForTesting(dir.path());
    History history = makeHistory(400, 100'000, 730);
    writePendroProfile(dir.path(), history);
    SystemClock clock;
    const std::unique_ptr<Composition> started = startApp(state, dir.path(), clock);
    if (!started)
        return;
    Composition& app = *started;
    AppStore& store = app.store();
    for (int i = 0; i < projectCount; ++i)
        store.projects().createTag(QStringLiteral("Project %1").arg(i));
    for (qsizetype i = 0; i < store.tasks().size(); ++i)
        store.projects().assignTag(store.tasks()[i].id, store.tags()[i % projectCount].id);
    QStringList personal, perProject;
    for (int i = 0; i < 2600; ++i)
        personal << QStringLiteral("term%1 (hint %1)").arg(i);
    app.dictionary().importBulk(personal.join(u'\n'), std::nullopt);
    for (int i = 0; i < projectCount; ++i)
        app.dictionary().importBulk(
            QStringLiteral("alpha%1\nbeta%1\ngamma%1\ndelta%1\nepsilon%1\nzeta%1\neta%1\ntheta%1\n"
                           "iota%1\nkappa%1\nlambda%1\nmu%1")
                .arg(i),
            store.tags()[i].id);
    if (app.dictionary().count() != 5000)
        state.SkipWithError("the dictionary does not hold 5,000 terms");

    QQuickWindow* window = app.window();
    const auto select = [&](const QString& name) {
        return [&app, name] { app.root().content()->selectSectionByName(name); };
    };
    for (auto _ : state) {
        state.PauseTiming();
        waitForFrame(window, select(QStringLiteral("home")));
        state.ResumeTiming();
        waitForFrame(window, select(QString::fromLatin1(section)));
    }
    Paths::setAppDataDirForTesting(QString());
}
BENCHMARK_CAPTURE(BM_OpenPage, projects, "projects")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_OpenPage, dictionary, "dictionary")->Unit(benchmark::kMillisecond)->Iterations(10);

// The app started over an empty data folder of its own, its window asked to be
// active; `app` is null when it did not start (the benchmark told why).
struct FreshApp
{
    explicit FreshApp(benchmark::State& state)
    {
        Paths::setAppDataDirForTesting(dir.path());
        app = startApp(state, dir.path(), clock);
        if (app)
            app->window()->requestActivate();
    }
    ~FreshApp()
    {
        app.reset();
        Paths::setAppDataDirForTesting(QString());
    }
    QTemporaryDir dir;
    SystemClock clock;
    std::unique_ptr<Composition> app;
};

// One key typed at the end of the home page's task field, to the frame that shows
// it: into a field one character short of the most it holds (a title's 500; a
// longer paste is cut there), and into an empty one as the reference.
void BM_TypeKey(benchmark::State& state)
{
    const FreshApp fresh(state);
    if (!fresh.app)
        return;
    QQuickWindow* window = fresh.app->window();
    auto* field = window->findChild<QQuickItem*>(QStringLiteral("taskInput"));
    if (!field) {
        state.SkipWithError("no task field");
        return;
    }
    const auto key = [&](int code, const QString& text) {
        return [window, code, text] {
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
            QCoreApplication::sendEvent(window, &press);
            QCoreApplication::sendEvent(window, &release);
        };
    };
    waitForFrame(window, [&] {
        field->forceActiveFocus();
        field->setProperty("text", QString(state.range(0), u'w'));
        field->setProperty("cursorPosition", int(state.range(0)));
    });
    for (auto _ : state) {
        waitForFrame(window, key(Qt::Key_A, QStringLiteral("a")));
        state.PauseTiming();
        waitForFrame(window, key(Qt::Key_Backspace, QString()));
        state.ResumeTiming();
    }
    if (field->property("text").toString().size() != state.range(0))
        state.SkipWithError("the keys did not reach the field");
}
BENCHMARK(BM_TypeKey)->Arg(0)->Arg(499)->Unit(benchmark::kMicrosecond);

std::chrono::nanoseconds threadCpuTime()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Every turn of this thread's event loop, told by a timer that fires once a turn:
// the longest in this thread's own CPU time (a busy machine stretches turns on the
// wall clock, not the CPU time the window's thread spends in them).
class TurnWatch : public QObject
{
public:
    TurnWatch()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const auto cpu = threadCpuTime();
            longestCpu = std::max(longestCpu, cpu - m_cpu);
            m_cpu = cpu;
        });
        m_cpu = threadCpuTime();
        m_timer.start();
    }
    std::chrono::nanoseconds longestCpu{0};

private:
    QTimer m_timer;
    std::chrono::nanoseconds m_cpu{0};
};

// Whether the window shows what it was asked to: the engine has made everything
// it makes over turns (a row's parts, a page's later parts) and nothing waits to
// be laid out.
bool settled(Composition& app)
{
    return app.engine().incubationController()->incubatingObjectCount() == 0
           && !QQuickTest::qIsPolishScheduled(app.window());
}

// Runs the events until `ready` holds and the window has settled, then until it
// has drawn a frame of what it now shows: the page whole, as the user sees it.
// False when it did not settle within the limit.
bool settledAndDrawn(Composition& app, const std::function<bool()>& ready)
{
    if (!processEventsUntil([&] { return ready() && settled(app); }))
        return false;
    QQuickWindow* window = app.window();
    waitForFrame(window, [window] { window->update(); }); // a frame even when nothing is left to draw
    return true;
}

// The longest turn of the window's thread (its CPU time, "longest_turn_ms") from a
// paste into the dictionary's bulk import sheet, or from its import, until the page
// has settled; the goal is 100 ms, a hang watchdog's threshold. The reference
// ("idle") is the longest turn of the same window with the sheet open and nothing
// done, over half a second.
constexpr int emojiTermCount = 2000;
enum class Turns { Idle, Paste50MB, EditorLongest, Emoji, ImportLargest, ImportEmoji };
void BM_LongestTurn(benchmark::State& state, Turns what)
{
    const FreshApp fresh(state);
    if (!fresh.app)
        return;
    Composition* app = fresh.app.get();
    QQuickWindow* window = app->window();
    app->root().content()->selectSectionByName(QStringLiteral("dictionary"));
    const auto find = [window](const char* name) { return window->findChild<QQuickItem*>(QString::fromLatin1(name)); };
    processEventsUntil([&] { return find("dictionaryPage") != nullptr; });
    auto* page = find("dictionaryPage")->property("model").value<DictionaryPageModel*>();
    BulkImportModel* model = page ? page->importSheet() : nullptr;
    if (!model) {
        state.SkipWithError("no dictionary page");
        return;
    }
    const auto key = [window](int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    };
    const QString text = what == Turns::Paste50MB       ? BulkPastes::fiftyMegabytes()
                         : what == Turns::EditorLongest ? BulkPastes::editorLongest()
                         : what == Turns::Emoji         ? BulkPastes::emojiLine()
                         : what == Turns::ImportLargest ? BulkPastes::largestAccepted()
                         : what == Turns::ImportEmoji   ? BulkPastes::emojiTerms(emojiTermCount)
                                                        : QString();
    const bool importing = what == Turns::ImportLargest || what == Turns::ImportEmoji;
    // Every wait is bounded: a condition that never comes fails the case, with why.
    const auto waitFor = [&state](const std::function<bool()>& done, const char* failure,
                                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        if (processEventsUntil(done, limit))
            return true;
        state.SkipWithError(failure);
        return false;
    };
    const auto settledBefore = [&] { return waitFor([&] { return settled(*app); }, "the window did not settle"); };
    std::chrono::nanoseconds longest{0};
    for (auto _ : state) {
        state.PauseTiming();
        app->dictionary().clearAll();
        model->dismissDone();
        model->setShown(false);
        model->setText(QString());
        if (!waitFor([&] { return !model->counting() && !model->large(); }, "the sheet was not emptied"))
            break;
        model->setShown(true);
        QQuickItem* editor = nullptr;
        if (!waitFor([&] { return (editor = find("bulkEditor")) && editor->isVisible(); },
                     "the sheet's editor was not shown"))
            break;
        editor->forceActiveFocus();
        if (!waitFor([&] { return editor->hasActiveFocus(); }, "the sheet's editor took no focus"))
            break;
        if (importing) {
            model->setText(text);
            if (!waitFor([&] { return find("importButton")->isEnabled(); }, "the import was not offered",
                         std::chrono::seconds(60)))
                break;
        } else {
            QGuiApplication::clipboard()->setText(text);
            if (!waitFor([&] { return QGuiApplication::clipboard()->text().size() == text.size(); },
                         "the clipboard did not take the text"))
                break;
        }
        if (!settledBefore())
            break;
        state.ResumeTiming();
        TurnWatch watch;
        bool done = true;
        switch (what) {
        case Turns::Idle: {
            QElapsedTimer spent;
            spent.start();
            processEventsUntil([&] { return spent.elapsed() > 500; });
            break;
        }
        case Turns::ImportLargest:
        case Turns::ImportEmoji:
            QMetaObject::invokeMethod(find("importButton"), "clicked");
            done = waitFor([&] { return model->showDone(); }, "the import did not finish", std::chrono::seconds(60));
            break;
        default:
            key(Qt::Key_V, Qt::ControlModifier);
            done = waitFor([&] { return !model->counting(); }, "the paste was not counted", std::chrono::seconds(120));
            for (const int typed : {Qt::Key_M, Qt::Key_A, Qt::Key_R})
                key(typed, Qt::NoModifier);
            break;
        }
        if (!done)
            break;
        if (!settledAndDrawn(*app, [] { return true; })) {
            state.SkipWithError("the window did not settle");
            break;
        }
        longest = std::max(longest, watch.longestCpu);
        state.PauseTiming();
        if (importing
            && app->dictionary().count() != (what == Turns::ImportLargest ? BulkTerms::maxTerms : emojiTermCount)) {
            state.SkipWithError("not every term was imported");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    state.counters["goal_ms"] = 100;
    QGuiApplication::clipboard()->clear();
}
BENCHMARK_CAPTURE(BM_LongestTurn, idle_reference, Turns::Idle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LongestTurn, paste50MB, Turns::Paste50MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LongestTurn, pasteEditorLongest, Turns::EditorLongest)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LongestTurn, pasteEmoji9000, Turns::Emoji)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LongestTurn, importLargest, Turns::ImportLargest)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LongestTurn, importEmoji2000, Turns::ImportEmoji)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest turn of the window's thread from choosing the dictionary page, which
// holds 2,000 emoji terms, until it has settled; the reference ("home") is the same
// for the home page, the page left.
void BM_LongestTurnOpening(benchmark::State& state, bool dictionary)
{
    const FreshApp fresh(state);
    if (!fresh.app)
        return;
    Composition* app = fresh.app.get();
    QQuickWindow* window = app->window();
    app->dictionary().importBulk(BulkPastes::emojiTerms(emojiTermCount), std::nullopt);
    const auto find = [window](const char* name) { return window->findChild<QQuickItem*>(QString::fromLatin1(name)); };
    const char* page = dictionary ? "dictionaryPage" : "homePage";
    std::chrono::nanoseconds longest{0};
    for (auto _ : state) {
        state.PauseTiming();
        app->root().content()->selectSectionByName(QString::fromLatin1(dictionary ? "settings" : "dictionary"));
        // the page left is deleted as the app's event loop deletes it (no loop runs here)
        if (!processEventsUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !find(page) && settled(*app);
            })) {
            state.SkipWithError("the page was not left");
            break;
        }
        state.ResumeTiming();
        TurnWatch watch;
        app->root().content()->selectSectionByName(QString::fromLatin1(dictionary ? "dictionary" : "home"));
        if (!settledAndDrawn(*app, [&] { return find(page) != nullptr; })) {
            state.SkipWithError("the page did not settle");
            break;
        }
        longest = std::max(longest, watch.longestCpu);
    }
    state.counters["longest_turn_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    state.counters["goal_ms"] = 100;
}
BENCHMARK_CAPTURE(BM_LongestTurnOpening, home_reference, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LongestTurnOpening, dictionaryEmoji2000, true)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
