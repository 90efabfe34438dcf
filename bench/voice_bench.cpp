// A spoken command from the release of the hotkey to the command applied and
// saved: live preview "switch to email", signed out, 12 tasks, 10k time entries.
#include "platform/Clock.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "support/FakeAudioInput.h"
#include "support/FakeCaptureWriter.h"
#include "support/FakeHotkeySource.h"
#include "support/FakeMediaPlayers.h"
#include "support/FakeSpeechRecognizer.h"
#include "ui/design/TimeTick.h"
#include "voice/PushToTalkHotkey.h"
#include "voice/VoiceManager.h"
#include "voice/parse/LocalVoiceParser.h"

#include "HistoryGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_ReleaseToApplied(benchmark::State& state)
{
    QTemporaryDir dir;
    writePendroProfile(dir.path(), makeHistory(11, 10'000));
    SystemClock clock;
    TimeTick tick{QDateTime::currentDateTimeUtc()};
    SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
    DictionaryManager dictionary({&defaults, &clock});
    AppStore::Dependencies storeDeps{&defaults, &clock, &tick};
    storeDeps.dictionary = &dictionary;
    AppStore store(storeDeps);
    const QString email = *store.startTask(QStringLiteral("Email"));
    const QString other = store.tasks().first().id;

    LocalVoiceParser parser;
    FakeHotkeySource hotkeys;
    FakeAudioInput audio;
    FakeSpeechRecognizer recognizer;
    QDir().mkpath(dir.filePath(QStringLiteral("recordings")));
    FakeCaptureWriter capture(dir.filePath(QStringLiteral("recordings")));
    FakeMediaPlayers media;
    VoiceManager::Dependencies deps;
    deps.defaults = &defaults;
    deps.clock = &clock;
    deps.store = &store;
    deps.dictionary = &dictionary;
    deps.hotkeys = &hotkeys;
    deps.audio = &audio;
    deps.recognizer = &recognizer;
    deps.capture = &capture;
    deps.media = &media;
    deps.localParser = &parser;
    VoiceManager manager(deps);
    manager.setUp();
    const HotkeySource::Modifiers keys{PushToTalkHotkey::defaultBits};

    for (auto _ : state) {
        state.PauseTiming();
        store.switchTo(other);
        hotkeys.hold(keys);
        QCoreApplication::processEvents();
        audio.feed(16'000); // a second of speech
        recognizer.live()->say(QStringLiteral("switch to email"));
        QCoreApplication::processEvents();
        state.ResumeTiming();

        hotkeys.hold({});
        while (!manager.resetPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        state.PauseTiming();
        if (!store.activeTask() || store.activeTask()->id != email)
            state.SkipWithError("the command was not applied");
        manager.cancelListening();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReleaseToApplied)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
