// A spoken command from the release of the hotkey to the command applied and
// saved, in the app as it runs (its one composition, its window offscreen): live
// preview "switch to email", signed out, 12 tasks, 10k time entries.
#include "app/Composition.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "voice/PushToTalkHotkey.h"
#include "voice/VoiceManager.h"

#include "HistoryGenerator.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(PendroPlugin)

namespace {

void BM_ReleaseToApplied(benchmark::State& state)
{
    QTemporaryDir dir;
    Paths::setAppDataDirForTesting(dir.path());
    writePendroProfile(dir.path(), makeHistory(11, 10'000));
    SqliteUserDefaults(Paths::defaultsFile()).setBool(SettingsKeys::onboardingCompleted, true);

    SystemClock clock;
    FakeDesktop* desktop = nullptr;
    Composition::Inputs inputs;
    inputs.makeDesktop = [&](const UserDefaults&) {
        auto made = std::make_unique<FakeDesktop>(clock, dir.filePath(QStringLiteral("recordings")));
        desktop = made.get();
        return made;
    };
    inputs.keychainService = QStringLiteral("pendro-bench");
    Composition app(std::move(inputs));
    if (!app.showWindow()) {
        state.SkipWithError("the window could not be made");
        return;
    }
    processEventsUntil([&] { return app.store().isStarted() && app.voice().isSetUp(); });
    AppStore& store = app.store();
    const QString email = *store.startTask(QStringLiteral("Email"));
    const QString other = store.tasks().first().id;
    const HotkeySource::Modifiers keys{PushToTalkHotkey::defaultBits};

    for (auto _ : state) {
        state.PauseTiming();
        store.switchTo(other);
        desktop->fakeHotkeys.hold(keys);
        QCoreApplication::processEvents();
        desktop->microphone.feed(16'000); // a second of speech
        desktop->speech.live()->say(QStringLiteral("switch to email"));
        QCoreApplication::processEvents();
        state.ResumeTiming();

        desktop->fakeHotkeys.hold({});
        while (!app.voice().resetPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        state.PauseTiming();
        if (!store.activeTask() || store.activeTask()->id != email)
            state.SkipWithError("the command was not applied");
        app.voice().cancelListening();
        state.ResumeTiming();
    }
    Paths::setAppDataDirForTesting(QString());
}
BENCHMARK(BM_ReleaseToApplied)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
