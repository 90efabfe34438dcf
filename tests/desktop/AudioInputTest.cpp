#include "platform/PocketSphinxRecognizer.h"
#include "platform/SpeechDecoder.h"
#include "platform/desktop/MicrophoneInput.h"
#include "voice/parse/SpokenCommands.h"

#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// Qt Multimedia reads PULSE_SERVER once per process, at its first use.
bool mediaUsed = false;

struct Received
{
    QMutex mutex;
    QList<AudioChunk> chunks;
    QSet<QThread*> threads;
    qint64 frames = 0;
    double peak = 0;
    // Frames of chunks as loud as a quiet tone, and of those louder.
    qint64 quietFrames = 0;
    qint64 loudFrames = 0;

    void add(const AudioChunk& chunk)
    {
        QMutexLocker lock(&mutex);
        chunks.append(chunk);
        threads.insert(QThread::currentThread());
        frames += chunk.frames();
        double chunkPeak = 0;
        const qsizetype n = chunk.pcm.size() / chunk.format.bytesPerSample();
        for (qsizetype i = 0; i < n; ++i) {
            const double v = chunk.format.sampleType == AudioFormat::SampleType::Int16
                                 ? reinterpret_cast<const qint16*>(chunk.pcm.constData())[i] / 32768.0
                                 : reinterpret_cast<const float*>(chunk.pcm.constData())[i];
            chunkPeak = std::max(chunkPeak, std::abs(v));
        }
        peak = std::max(peak, chunkPeak);
        if (chunkPeak > 0.6)
            loudFrames += chunk.frames();
        else if (chunkPeak > 0.15)
            quietFrames += chunk.frames();
    }
    qint64 frameCount()
    {
        QMutexLocker lock(&mutex);
        return frames;
    }
};

} // namespace

// The microphone as the app has it, through the audio module, against a
// PulseAudio daemon of the test's own: a null sink whose monitor is the default
// source (through a remapped source), so what is played into the sink is what the
// microphone hears. Qt Multimedia keeps the first sound server it talks to for the
// whole process, so the tests of one process share one daemon.
class AudioInputTest : public ::testing::Test
{
protected:
    struct Daemon
    {
        QTemporaryDir dir;
        QProcess process;
        QProcess tools;
        QString failure; // why the daemon is not there, when it is not

        bool run(const QString& program, const QStringList& args)
        {
            tools.start(program, args);
            return tools.waitForFinished(30000) && tools.exitStatus() == QProcess::NormalExit && tools.exitCode() == 0;
        }
    };

    static void SetUpTestSuite()
    {
        shared = new Daemon;
        const QString socket = shared->dir.filePath(QStringLiteral("pulse.sock"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), shared->dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), shared->dir.path());
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        // Off the session bus: two daemons on one bus (another test's) would not both run.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        QProcess& daemon = shared->process;
        daemon.setProcessEnvironment(env);
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--disallow-exit"), QStringLiteral("-L"),
                      QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                      QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=mic_test"),
                      // Qt lists no monitor among the inputs: the monitor is offered again as a source
                      QStringLiteral("-L"),
                      QStringLiteral("module-remap-source master=mic_test.monitor source_name=mic_test_input")});
        if (!daemon.waitForStarted()) {
            shared->failure = QStringLiteral("pulseaudio cannot start: ") + daemon.errorString();
            return;
        }
        shared->tools.setProcessEnvironment(env);
        const bool up = processEventsUntil(
            [] { return shared->run(QStringLiteral("pactl"), {QStringLiteral("info")}); }, std::chrono::seconds(15));
        if (!up) {
            shared->failure = QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(daemon.readAll());
            return;
        }
        if (!shared->run(QStringLiteral("pactl"),
                         {QStringLiteral("set-default-source"), QStringLiteral("mic_test_input")})) {
            shared->failure = QStringLiteral("the remapped monitor cannot be the default source");
            return;
        }
        qputenv("PULSE_SERVER", env.value(QStringLiteral("PULSE_SERVER")).toUtf8());
        mediaUsed = true;
    }

    static void TearDownTestSuite()
    {
        shared->process.kill();
        shared->process.waitForFinished();
        delete shared;
        shared = nullptr;
    }

    void SetUp() override
    {
        if (!shared->failure.isEmpty())
            GTEST_SKIP() << shared->failure.toStdString();
    }

    // A test that suspends the source leaves it running again for the next.
    void TearDown() override
    {
        if (shared->failure.isEmpty())
            run(QStringLiteral("pactl"),
                {QStringLiteral("suspend-source"), QStringLiteral("mic_test_input"), QStringLiteral("0")});
    }

    bool run(const QString& program, const QStringList& args) { return shared->run(program, args); }

    static inline Daemon* shared = nullptr;
    QTemporaryDir dir;
    QProcess& tools = shared->tools;
};

TEST_F(AudioInputTest, PlayedSoundArrivesInChunksOnTheAudioThread)
{
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(
        run(QStringLiteral("sox"), {"-n", "-r", "48000", "-c", "2", wav, "synth", "1.0", "sine", "440", "vol", "0.5"}));

    MicrophoneInput input;
    const AudioFormat format = input.format();
    ASSERT_TRUE(format.isValid());
    Received received;
    ASSERT_EQ(input.start([&](const AudioChunk& chunk) { received.add(chunk); }), std::nullopt);
    EXPECT_TRUE(input.isRunning());
    ASSERT_TRUE(run(QStringLiteral("paplay"), {QStringLiteral("--device=mic_test"), wav}));
    EXPECT_TRUE(processEventsUntil([&] { return received.frameCount() >= format.sampleRate; }));

    Received next;
    input.replaceSink([&](const AudioChunk& chunk) { next.add(chunk); });
    const qint64 beforeReplacing = received.frameCount();
    EXPECT_TRUE(processEventsUntil([&] { return next.frameCount() > 0; }));
    EXPECT_LE(received.frameCount(), beforeReplacing + AudioInput::chunkFrames); // at most the chunk under way
    input.stop();
    const qint64 afterStop = next.frameCount();
    EXPECT_FALSE(input.isRunning());

    QMutexLocker lock(&received.mutex);
    EXPECT_GT(received.peak, 0.2); // the tone, not silence
    EXPECT_FALSE(received.threads.contains(QThread::currentThread()));
    for (qsizetype i = 0; i < received.chunks.size(); ++i) {
        EXPECT_EQ(received.chunks[i].format, format);
        if (i + 1 < received.chunks.size())
            EXPECT_EQ(received.chunks[i].frames(), AudioInput::chunkFrames);
    }
    lock.unlock();
    QCoreApplication::processEvents();
    EXPECT_EQ(next.frameCount(), afterStop);
}

// The stream's audio lags the microphone, and may begin well after the start: a
// finish reads on until the audio reaches the moment of its call, and no further
// (a quiet tone played before it is all in, a loud one right after is not).
TEST_F(AudioInputTest, FinishingTakesTheAudioUpToTheCallAndNoMore)
{
    const QString before = dir.filePath(QStringLiteral("before.wav"));
    const QString after = dir.filePath(QStringLiteral("after.wav"));
    ASSERT_TRUE(run(QStringLiteral("sox"),
                    {"-n", "-r", "48000", "-c", "2", before, "synth", "1.5", "sine", "440", "vol", "0.3"}));
    ASSERT_TRUE(run(QStringLiteral("sox"),
                    {"-n", "-r", "48000", "-c", "2", after, "synth", "2.5", "sine", "440", "vol", "0.9"}));

    MicrophoneInput input;
    const AudioFormat format = input.format();
    Received received;
    ASSERT_EQ(input.start([&](const AudioChunk& chunk) { received.add(chunk); }), std::nullopt);
    ASSERT_TRUE(run(QStringLiteral("paplay"), {QStringLiteral("--device=mic_test"), before}));
    const qint64 heardByThen = received.frameCount();
    std::atomic<bool> drained = false;
    std::atomic<qint64> framesWhenDrained = -1;
    input.finish(std::chrono::seconds(5), [&] {
        framesWhenDrained = received.frameCount();
        drained = true;
    });
    EXPECT_FALSE(input.isRunning());
    QProcess next;
    next.setProcessEnvironment(tools.processEnvironment());
    next.start(QStringLiteral("paplay"), {QStringLiteral("--device=mic_test"), after});
    ASSERT_TRUE(processEventsUntil([&] { return drained.load(); }));
    RecordProperty("read_after_finish_ms", int((framesWhenDrained - heardByThen) * 1000 / format.sampleRate));
    {
        QMutexLocker lock(&received.mutex);
        EXPECT_GE(received.quietFrames, format.sampleRate * 14 / 10); // the tone before, whole
        EXPECT_LE(received.loudFrames, format.sampleRate / 4);        // at most a moment of the one after
    }

    // Nothing reaches the sink once drained.
    const qint64 afterDrain = received.frameCount();
    next.waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(received.frameCount(), afterDrain);
    EXPECT_EQ(afterDrain, framesWhenDrained);
}

// A stop ends a finish at once, and the finish is still told.
TEST_F(AudioInputTest, AStopEndsAFinishAtOnce)
{
    MicrophoneInput input;
    Received received;
    ASSERT_EQ(input.start([&](const AudioChunk& chunk) { received.add(chunk); }), std::nullopt);
    // A suspended source gives no audio, so the finish would wait for its limit.
    ASSERT_TRUE(run(QStringLiteral("pactl"),
                    {QStringLiteral("suspend-source"), QStringLiteral("mic_test_input"), QStringLiteral("1")}));
    std::atomic<int> drained = 0;
    input.finish(std::chrono::minutes(10), [&] { ++drained; });
    input.stop();
    EXPECT_EQ(drained, 1);
    const qint64 afterStop = received.frameCount();
    QCoreApplication::processEvents();
    EXPECT_EQ(received.frameCount(), afterStop);

    // Not running: told at once.
    input.finish(std::chrono::minutes(10), [&] { ++drained; });
    EXPECT_EQ(drained, 2);
}

TEST(NoAudioInputTest, WithoutAnInputTheMicrophoneIsMissing)
{
    if (mediaUsed)
        GTEST_SKIP() << "Qt Multimedia already talks to a sound server in this process";
    QTemporaryDir dir;
    qputenv("PULSE_SERVER", ("unix:" + dir.filePath(QStringLiteral("none"))).toUtf8());
    MicrophoneInput input;
    EXPECT_FALSE(input.format().isValid());
    EXPECT_EQ(input.start([](const AudioChunk&) {}), QStringLiteral("No microphone available."));
    EXPECT_FALSE(input.isRunning());
}

// Without the audio module the app has no microphone, as without a device: the
// press says so, and nothing else it asks of the input fails.
TEST(NoAudioInputTest, WithoutTheAudioModuleTheMicrophoneIsMissing)
{
    MicrophoneInput input([] { return nullptr; });
    EXPECT_FALSE(input.format().isValid());
    EXPECT_EQ(input.start([](const AudioChunk&) {}), QStringLiteral("No microphone available."));
    EXPECT_FALSE(input.isRunning());
    input.replaceSink([](const AudioChunk&) {});
    bool drained = false;
    input.finish(std::chrono::seconds(1), [&] { drained = true; });
    EXPECT_TRUE(drained);
    input.stop();
}

// Holding the chord's first keys loads the devices on a worker thread, once: the
// press that completes it finds them loaded.
TEST(NoAudioInputTest, PreparingLoadsTheDevicesOnceOffTheCallingThread)
{
    QMutex mutex;
    QList<QThread*> loadedOn;
    MicrophoneInput input([&]() -> AudioDevices* {
        QMutexLocker lock(&mutex);
        loadedOn.append(QThread::currentThread());
        return nullptr;
    });
    input.prepare();
    input.prepare();
    const auto loads = [&] {
        QMutexLocker lock(&mutex);
        return loadedOn.size();
    };
    ASSERT_TRUE(processEventsUntil([&] { return loads() == 1; }));
    EXPECT_NE(loadedOn.first(), QThread::currentThread());
    EXPECT_FALSE(input.format().isValid());
    EXPECT_EQ(loads(), 2); // the press asks again; the module's own load is made once
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(loads(), 2);
}

// "start …" said by a voice the live path once heard as "stop …", played through the
// sound server at a quiet, a normal and a full level and clipped, heard by the app's
// capture code and the recognizer as a key press has them: never a stop.
TEST_F(AudioInputTest, StartSaidThroughTheSoundServerIsNeverHeardAsStopAtAnyLevel)
{
    if (QStandardPaths::findExecutable(QStringLiteral("flite")).isEmpty()
        || !SpeechDecoders::modelPresent(SpeechDecoders::defaultModelFolder()))
        GTEST_SKIP() << "flite or the PocketSphinx model is missing (run scripts/setup)";
    const QStringList titles{"Quarterly report", "Budget review", "Hiring plan", "Release notes", "Team offsite"};
    const QStringList said{"start the quarterly report", "start working on the budget review", "start release notes"};
    struct Level
    {
        const char* name;
        QStringList effects; // sox's, on the rendered speech
    };
    const Level levels[]{
        {"-20 dBFS", {"norm", "-20"}},
        {"-6 dBFS", {"norm", "-6"}},
        {"0 dBFS", {"norm", "0"}},
        {"clipped (+6 dB over full scale)", {"norm", "0", "gain", "6"}},
    };
    PocketSphinxRecognizer recognizer({QString(), spokenCommands()});
    ASSERT_TRUE(recognizer.isAvailable());
    MicrophoneInput input;
    const AudioFormat format = input.format();
    ASSERT_TRUE(format.isValid());
    for (const Level& level : levels) {
        int starts = 0;
        for (qsizetype i = 0; i < said.size(); ++i) {
            const QString spoken = dir.filePath(QStringLiteral("spoken.wav"));
            const QString played = dir.filePath(QStringLiteral("played.wav"));
            ASSERT_TRUE(run(QStringLiteral("flite"), {"-voice", "awb", "-t", said[i], "-o", spoken}));
            ASSERT_TRUE(
                run(QStringLiteral("sox"),
                    QStringList{"-D", spoken, "-r", "48000", "-c", "2", played, "pad", "0.3", "0.6"} + level.effects));
            std::mutex mutex;
            std::condition_variable ended;
            std::optional<QString> final;
            bool failed = false;
            const auto live = recognizer.startLive(
                format, titles,
                [&](std::optional<SpeechRecognizer::Result> result, std::optional<SpeechRecognizer::Error> error) {
                    const std::lock_guard lock(mutex);
                    if (result && result->isFinal)
                        final = result->text;
                    failed = failed || error.has_value();
                    ended.notify_all();
                });
            ASSERT_TRUE(live);
            ASSERT_EQ(input.start([&](const AudioChunk& chunk) { live->append(chunk); }), std::nullopt);
            ASSERT_TRUE(run(QStringLiteral("paplay"), {QStringLiteral("--device=mic_test"), played}));
            std::atomic<bool> drained = false;
            input.finish(std::chrono::seconds(2), [&] { drained = true; });
            EXPECT_TRUE(processEventsUntil([&] { return drained.load(); }));
            input.stop();
            live->endAudio();
            std::unique_lock lock(mutex);
            ASSERT_TRUE(ended.wait_for(lock, std::chrono::minutes(1), [&] { return final || failed; }));
            const QString heard = final.value_or(QString());
            std::printf("  %s: \"%s\" heard as \"%s\"\n", level.name, qPrintable(said[i]), qPrintable(heard));
            EXPECT_FALSE(heard.startsWith(QLatin1String("stop"))) << level.name << ": " << heard.toStdString();
            starts += heard.startsWith(QLatin1String("start")) ? 1 : 0;
        }
        std::printf("%s: \"start\" heard in %d of %lld\n", level.name, starts, qlonglong(said.size()));
    }
}
