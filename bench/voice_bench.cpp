// A spoken command from the release of the hotkey to the command applied and
// saved, in the app as it runs (its one composition, its window offscreen): live
// preview "switch to email", signed out, 12 tasks, 10k time entries. First with the
// desktop's recognizer a fake that has heard the words, then with the real one: the
// audio handed over at once, then at the pace it is spoken, then at the first press
// with the model not in memory.
#include "app/Composition.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/PocketSphinxRecognizer.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/TaskLifecycle.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "voice/PushToTalkHotkey.h"
#include "voice/VoiceManager.h"
#include "voice/parse/SpokenCommands.h"

#include "HistoryGenerator.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(PendroPlugin)

namespace {

// The app over the made-up history, with the desktop's fakes (and `recognizer`, when
// given, in place of the fake one), "Email" among its tasks.
class VoiceApp
{
public:
    explicit VoiceApp(SpeechRecognizer* recognizer = nullptr)
    {
        Paths::setAppDataDirForTesting(m_dir.path());
        writePendroProfile(m_dir.path(), makeHistory(11, 10'000));
        SqliteUserDefaults(Paths::defaultsFile()).setBool(SettingsKeys::onboardingCompleted, true);
        Composition::Inputs inputs;
        inputs.makeDesktop = [this, recognizer](const UserDefaults&) {
            auto made = std::make_unique<FakeDesktop>(m_clock, m_dir.filePath(QStringLiteral("recordings")));
            if (recognizer)
                made->recognizer = recognizer;
            desktop = made.get();
            return made;
        };
        inputs.keychainService = QStringLiteral("pendro-bench");
        m_app = std::make_unique<Composition>(std::move(inputs));
        if (!m_app->showWindow())
            return;
        processEventsUntil([&] { return store().isStarted() && m_app->voice().isSetUp(); });
        m_email = *store().lifecycle().startTask(QStringLiteral("Email"));
        m_other = store().tasks().first().id;
        m_ready = true;
    }
    ~VoiceApp()
    {
        m_app.reset();
        Paths::setAppDataDirForTesting(QString());
    }

    bool ready() const { return m_ready; }
    AppStore& store() { return m_app->store(); }

    // Another task runs; the hotkey is held and `speak` says the command; from the
    // release (timed in `state` when given) to the command applied. True when it
    // switched to "Email".
    bool command(const std::function<void()>& speak, benchmark::State* state)
    {
        store().lifecycle().switchTo(m_other);
        desktop->fakeHotkeys.hold(HotkeySource::Modifiers{PushToTalkHotkey::defaultBits});
        QCoreApplication::processEvents();
        speak();
        QCoreApplication::processEvents();
        if (state)
            state->ResumeTiming();
        desktop->fakeHotkeys.hold({});
        while (!m_app->voice().resetPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (state)
            state->PauseTiming();
        const bool applied = store().activeTask() && store().activeTask()->id == m_email;
        m_app->voice().cancelListening();
        return applied;
    }

    FakeDesktop* desktop = nullptr;

private:
    QTemporaryDir m_dir;
    SystemClock m_clock;
    std::unique_ptr<Composition> m_app;
    QString m_email;
    QString m_other;
    bool m_ready = false;
};

void BM_ReleaseToApplied(benchmark::State& state)
{
    VoiceApp app;
    if (!app.ready())
        return state.SkipWithError("the window could not be made");
    const auto speak = [&] {
        app.desktop->microphone.feed(16'000); // a second of speech
        app.desktop->speech.live()->say(QStringLiteral("switch to email"));
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (!app.command(speak, &state))
            state.SkipWithError("the command was not applied");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReleaseToApplied)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// flite saying "switch to email" as the recognizer takes it (16 kHz mono), with
// 0.3 s of silence before and after; empty when flite or sox is missing.
QByteArray spokenCommand()
{
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("command.wav"));
    const QString raw = folder.filePath(QStringLiteral("command.raw"));
    QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("rms"), QStringLiteral("-t"),
                                                QStringLiteral("switch to email"), QStringLiteral("-o"), wav});
    QProcess::execute(QStringLiteral("sox"),
                      {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("16000"),
                       QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-e"),
                       QStringLiteral("signed-integer"), QStringLiteral("-b"), QStringLiteral("16"), raw,
                       QStringLiteral("pad"), QStringLiteral("0.3"), QStringLiteral("0.3")});
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `pcm` handed over a chunk at a time as a microphone hears it, each when its time
// has come, the app's events handled meanwhile.
void playAtSpeakingPace(FakeAudioInput& microphone, const QByteArray& pcm)
{
    const qsizetype step = qsizetype(AudioInput::chunkFrames) * 2;
    const auto chunkTime = std::chrono::microseconds(1'000'000 * AudioInput::chunkFrames / 16'000);
    auto due = std::chrono::steady_clock::now();
    for (qsizetype at = 0; at < pcm.size(); at += step) {
        due += chunkTime;
        while (std::chrono::steady_clock::now() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        microphone.play(pcm.mid(at, step));
    }
}

enum class Pace { AllAtOnce, Spoken };
enum class Model { InMemory, LoadedAtThePress };

// Release to applied of the spoken command, said at `pace`; with the model loaded at
// each press, the recognizer lets it go right after each command.
void timeHeardCommand(benchmark::State& state, Pace pace, Model model)
{
    const QByteArray pcm = spokenCommand();
    PocketSphinxRecognizer::Options options{QString(), spokenCommands()};
    if (model == Model::LoadedAtThePress)
        options.idleRelease = std::chrono::milliseconds(1);
    PocketSphinxRecognizer recognizer(options);
    if (pcm.isEmpty() || !recognizer.isAvailable())
        return state.SkipWithError("no speech (flite, sox) or no model");
    VoiceApp app(&recognizer);
    if (!app.ready())
        return state.SkipWithError("the window could not be made");
    const auto speak = [&] {
        if (pace == Pace::Spoken)
            return playAtSpeakingPace(app.desktop->microphone, pcm);
        app.desktop->microphone.play(pcm);
        recognizer.waitUntilIdle();
    };
    if (model == Model::InMemory)
        app.command(speak, nullptr); // the model loads at the first press
    for (auto _ : state) {
        state.PauseTiming();
        if (model == Model::LoadedAtThePress && !processEventsUntil([&] { return !recognizer.hasDecoder(); }))
            state.SkipWithError("the model stayed in memory");
        if (!app.command(speak, &state))
            state.SkipWithError("the command was not heard");
        state.ResumeTiming();
    }
}

// The same with the on-device recognizer hearing flite say the command: the
// recognizer's last pass and its choice between the open model and the command
// grammar come in. The microphone hands over all its audio at once (the sound
// server's own wait, bench/first_press's "release to last chunk", comes on top);
// the audio is decoded by the release, as it is while a user speaks.
void BM_ReleaseToAppliedHeard(benchmark::State& state)
{
    timeHeardCommand(state, Pace::AllAtOnce, Model::InMemory);
}
BENCHMARK(BM_ReleaseToAppliedHeard)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The command said at the pace it is spoken, the model in memory: what is left to
// decode at the release, both models' last frames and the choice between them.
void BM_ReleaseToAppliedHeardAtSpeakingPace(benchmark::State& state)
{
    timeHeardCommand(state, Pace::Spoken, Model::InMemory);
}
BENCHMARK(BM_ReleaseToAppliedHeardAtSpeakingPace)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The first press with the model not in memory, as after a launch: it loads while
// the command is said at the pace it is spoken, and the audio that waited for it is
// decoded; timed from the release.
void BM_FirstPressReleaseToAppliedHeard(benchmark::State& state)
{
    timeHeardCommand(state, Pace::Spoken, Model::LoadedAtThePress);
}
BENCHMARK(BM_FirstPressReleaseToAppliedHeard)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace
