#include "platform/SpeechDecoder.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "support/AccessibleApp.h"
#include "support/EventLoop.h"
#include "support/StoredRecords.h"
#include "voice/VoiceCommand.h"
#include "voice/VoiceManager.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A word typed on the keyboard while the hotkey is held: it must reach no file and
// no log line of the app.
const QString typedWord = u"xylophone"_s;

// Where a sound server begins a stream shifts the audio against the recognizer's
// frames, and a word like "report" after "quarterly" comes out as "reports" at
// some shifts: the commands spoken here are heard alike at every shift.
const QString spokenCommand = u"start writing the weekly report"_s;
const QString spokenTitle = u"Writing the weekly report"_s;

bool runTool(const QString& program, const QStringList& args,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The real app on an X server and a PulseAudio daemon of the test's own: the
// daemon's null sink is the microphone (its monitor, remapped as the default
// source), so speech played into the sink is what the app hears. A fresh profile,
// signed out.
class VoiceEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "pulseaudio", "pactl", "paplay", "xdotool", "flite", "sox"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is missing (run scripts/setup)";
        }
        if (!SpeechDecoders::modelPresent(SpeechDecoders::defaultModelFolder()))
            GTEST_SKIP() << "the PocketSphinx model is missing (run scripts/setup)";

        server.start(u"Xvfb"_s, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        if (!server.waitForReadyRead(20000))
            GTEST_SKIP() << "Xvfb cannot start";
        env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, u":"_s + QString::fromLatin1(server.readLine().trimmed()));
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);

        const QString runtime = dir.filePath(u"runtime"_s);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString socket = dir.filePath(u"pulse.sock"_s);
        pulseEnv = env;
        pulseEnv.insert(u"HOME"_s, dir.path());
        pulseEnv.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        pulseEnv.insert(u"PULSE_SERVER"_s, u"unix:"_s + socket);
        // Off the session bus: two daemons on one bus (another test's) would not both run.
        pulseEnv.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        pulseEnv.remove(u"DISPLAY"_s);
        pulse.setProcessEnvironment(pulseEnv);
        pulse.setProcessChannelMode(QProcess::MergedChannels);
        pulse.start(u"pulseaudio"_s,
                    {u"--daemonize=no"_s, u"-n"_s, u"--exit-idle-time=-1"_s, u"--disallow-exit"_s, u"-L"_s,
                     u"module-native-protocol-unix auth-anonymous=1 socket="_s + socket, u"-L"_s,
                     u"module-null-sink sink_name=mic_test"_s,
                     // Qt lists no monitor among the inputs: the monitor is offered again as a source
                     u"-L"_s, u"module-remap-source master=mic_test.monitor source_name=mic_test_input"_s});
        if (!pulse.waitForStarted())
            GTEST_SKIP() << "pulseaudio cannot start: " << pulse.errorString().toStdString();
        const bool up = processEventsUntil([&] { return runTool(u"pactl"_s, {u"info"_s}, pulseEnv); },
                                           std::chrono::seconds(30)); // slow on a loaded machine
        if (!up)
            GTEST_SKIP() << "pulseaudio did not come up: " << pulse.readAll().toStdString();
        ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"mic_test_input"_s}, pulseEnv));

        env.insert(u"PULSE_SERVER"_s, pulseEnv.value(u"PULSE_SERVER"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        env.insert(u"XDG_DATA_HOME"_s, dir.filePath(u"data"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        // A user past onboarding: the push-to-talk hotkey is live from the start.
        QDir().mkpath(profile(QString()));
        SqliteUserDefaults(profile(u"defaults.sqlite"_s)).setBool(u"pendro.onboarding.completed"_s, true);
    }

    void TearDown() override
    {
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(10000))
                app.kill();
            app.waitForFinished();
        }
        pulse.kill();
        pulse.waitForFinished();
        server.kill();
        server.waitForFinished();
    }

    QString profile(const QString& name) const { return dir.filePath(u"data/Pendro/"_s + name); }
    QString recordings() const { return profile(u"recordings"_s); }
    bool xdotool(const QStringList& args) { return runTool(u"xdotool"_s, args, env); }

    // `text` said by flite's slt voice, with a little silence either side, as a WAV file.
    QString speech(const QString& name, const QString& text)
    {
        const QString spoken = dir.filePath(name + u"-spoken.wav"_s);
        const QString padded = dir.filePath(name + u".wav"_s);
        EXPECT_TRUE(runTool(u"flite"_s, {u"-voice"_s, u"slt"_s, u"-t"_s, text, u"-o"_s, spoken}));
        EXPECT_TRUE(runTool(u"sox"_s, {spoken, padded, u"pad"_s, u"0.3"_s, u"0.6"_s}));
        return padded;
    }

    // Starts the app and waits for its window: the voice engine is set up at its first appearance.
    void launch()
    {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(PENDRO_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        QProcess search;
        search.setProcessEnvironment(env);
        search.start(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s, u"Pendro"_s});
        ASSERT_TRUE(search.waitForFinished(30000)) << "no Pendro window: " << app.readAll().toStdString();
    }

    void quit()
    {
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(10000));
    }

    // Holds the default hotkey; listening has begun when its recording appears.
    void hold()
    {
        holder.setProcessEnvironment(env);
        holder.start(u"xdotool"_s, {u"keydown"_s, u"Control_L"_s, u"Alt_L"_s, u"Shift_L"_s, u"sleep"_s, u"600"_s});
        ASSERT_TRUE(holder.waitForStarted());
        ASSERT_TRUE(processEventsUntil([&] { return !QDir(recordings()).entryList(QDir::Files).isEmpty(); },
                                       std::chrono::seconds(20)))
            << "listening did not start: " << app.readAll().toStdString();
    }

    void release()
    {
        ASSERT_TRUE(xdotool({u"keyup"_s, u"Control_L"_s, u"Alt_L"_s, u"Shift_L"_s}));
        holder.kill();
        holder.waitForFinished();
    }

    // Plays `wav` into the microphone, in real time.
    bool say(const QString& wav) { return runTool(u"paplay"_s, {u"--device=mic_test"_s, wav}, env); }

    // The stored tasks' titles as they are on disk now, the running one marked with "*".
    QStringList storedTitles() const
    {
        QStringList out;
        for (const TaskModel& t : storedTasks())
            out << (t.isActive ? u"*"_s : QString()) + t.title;
        return out;
    }

    // The stored tasks as they are on disk now.
    QList<TaskModel> storedTasks() const
    {
        return storedRecords<TaskModel>(SqliteUserDefaults(profile(u"defaults.sqlite"_s)), SettingsKeys::tasks);
    }

    // Until the stored tasks are as `wanted` says, read from the data file a few
    // times a second.
    bool waitForTasks(const std::function<bool(const QList<TaskModel>&)>& wanted)
    {
        QElapsedTimer sinceRead;
        return processEventsUntil(
            [&] {
                if (sinceRead.isValid() && sinceRead.elapsed() < 200)
                    return false;
                sinceRead.start();
                return wanted(storedTasks());
            },
            std::chrono::seconds(30));
    }

    // Until the running task has this title (in any case).
    bool waitForRunning(const QString& title)
    {
        return waitForTasks([&](const QList<TaskModel>& tasks) {
            return std::any_of(tasks.begin(), tasks.end(), [&](const TaskModel& task) {
                return task.isActive && task.title.compare(title, Qt::CaseInsensitive) == 0;
            });
        });
    }

    // One press of the hotkey with `wav` said while it is held, once the last
    // command's recording is gone (a recording left from it would look like
    // listening begun).
    void press(const QString& wav)
    {
        ASSERT_TRUE(processEventsUntil([&] { return QDir(recordings()).entryList(QDir::Files).isEmpty(); }));
        ASSERT_NO_FATAL_FAILURE(hold());
        ASSERT_TRUE(say(wav));
        ASSERT_NO_FATAL_FAILURE(release());
    }

    // The first of the tasks with this title (in any case).
    static std::optional<TaskModel> taskTitled(const QList<TaskModel>& tasks, const QString& title)
    {
        for (const TaskModel& task : tasks) {
            if (task.title.compare(title, Qt::CaseInsensitive) == 0)
                return task;
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
    QProcessEnvironment pulseEnv;
    QProcess server;
    QProcess pulse;
    QProcess app;
    QProcess holder;
    QProcessEnvironment env;
};

TEST_F(VoiceEndToEndTest, ASpokenCommandStartsItsTask)
{
    const QString command = speech(u"command"_s, spokenCommand);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(hold());
    ASSERT_TRUE(xdotool({u"type"_s, typedWord}));
    ASSERT_TRUE(say(command));
    ASSERT_NO_FATAL_FAILURE(release());

    const QString title = spokenTitle;
    EXPECT_TRUE(waitForRunning(title)) << "no running task \"" << title.toStdString() << "\"; stored tasks: ["
                                       << storedTitles().join(u", "_s).toStdString()
                                       << "]; the app said: " << app.readAll().toStdString();
    // Every recording is gone once the command is done.
    EXPECT_TRUE(processEventsUntil([&] { return QDir(recordings()).entryList(QDir::Files).isEmpty(); }));

    ASSERT_NO_FATAL_FAILURE(quit());
    const QByteArray output = app.readAll();
    EXPECT_FALSE(output.contains(typedWord.toUtf8())) << output.toStdString();
    QDirIterator files(dir.filePath(u"data"_s), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(typedWord.toUtf8()))
            << "the typed word is in " << file.fileName().toStdString();
    }
}

// A sound server hands a new record stream's audio over late, the first one of a
// process most of all: the command spoken right after a launch is still whole.
// Two commands take turns, so each launch's command changes the running task.
TEST_F(VoiceEndToEndTest, TheFirstCommandAfterEachLaunchIsApplied)
{
    const struct
    {
        QString wav;
        QString title;
    } commands[] = {{speech(u"budget"_s, u"start reviewing the budget"_s), u"Reviewing the budget"_s},
                    {speech(u"report"_s, spokenCommand), spokenTitle}};
    constexpr int launches = 10;
    QStringList missed;
    for (int i = 0; i < launches; ++i) {
        const auto& command = commands[i % 2];
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(hold());
        ASSERT_TRUE(say(command.wav));
        ASSERT_NO_FATAL_FAILURE(release());
        if (!waitForRunning(command.title)) {
            missed << u"launch %1: no running \"%2\" among [%3]; the app said: %4"_s.arg(i + 1).arg(
                command.title, storedTitles().join(u", "_s), QString::fromLocal8Bit(app.readAll()));
        }
        ASSERT_NO_FATAL_FAILURE(quit());
    }
    EXPECT_TRUE(missed.isEmpty()) << missed.size() << " of " << launches << " first commands were not applied:\n"
                                  << missed.join(u"\n"_s).toStdString();
}

// The microphone gives nothing while the key is held and a command spoken: the
// input bar and the pill say so instead of nothing happening.
TEST_F(VoiceEndToEndTest, AHeldKeyWithoutAudioSaysTheMicrophoneStopped)
{
    QString why;
    const auto a11y = AccessibleApp::busAddress(env.value(u"DBUS_SESSION_BUS_ADDRESS"_s), &why);
    if (!a11y)
        GTEST_SKIP() << why.toStdString();
    env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    const QString command = speech(u"command"_s, spokenCommand);
    ASSERT_NO_FATAL_FAILURE(launch());
    AccessibleApp accessible;
    ASSERT_TRUE(processEventsUntil([&] { return accessible.find(*a11y, app.processId()); }));

    ASSERT_NO_FATAL_FAILURE(hold());
    // A suspended source hands its streams nothing.
    ASSERT_TRUE(runTool(u"pactl"_s, {u"suspend-source"_s, u"mic_test_input"_s, u"1"_s}, pulseEnv));
    ASSERT_TRUE(say(command)); // longer than a press that must bring a recording
    ASSERT_NO_FATAL_FAILURE(release());

    const QString message = VoiceCommand::microphoneStoppedText;
    QList<AccessibleApp::Node> screen;
    const bool shown = processEventsUntil([&] {
        screen = accessible.snapshot();
        return std::any_of(screen.cbegin(), screen.cend(),
                           [&](const AccessibleApp::Node& node) { return node.name == message && node.showing(); });
    });
    EXPECT_TRUE(shown) << describe(screen).toStdString() << "\nthe app said: " << app.readAll().toStdString();
    EXPECT_TRUE(QDir(recordings()).entryList(QDir::Files).isEmpty());
}

// Commands said alone, each after the task was started by voice: "pause" and "stop"
// stop its timer and leave it open, "done" completes it.
TEST_F(VoiceEndToEndTest, CommandsSaidAloneAreApplied)
{
    const QString start = speech(u"start"_s, spokenCommand);
    const struct
    {
        QString said;
        QString status;
    } steps[] = {{u"pause"_s, u"open"_s}, {u"stop"_s, u"open"_s}, {u"done"_s, u"done"_s}};
    ASSERT_NO_FATAL_FAILURE(launch());
    for (const auto& step : steps) {
        ASSERT_NO_FATAL_FAILURE(press(start));
        ASSERT_TRUE(waitForRunning(spokenTitle))
            << "before \"" << step.said.toStdString() << "\": stored tasks: ["
            << storedTitles().join(u", "_s).toStdString() << "]; the app said: " << app.readAll().toStdString();
        ASSERT_NO_FATAL_FAILURE(press(speech(step.said, step.said)));
        EXPECT_TRUE(waitForTasks([&](const QList<TaskModel>& tasks) {
            const std::optional<TaskModel> task = taskTitled(tasks, spokenTitle);
            return task && !task->isActive && task->status == step.status;
        })) << "\""
            << step.said.toStdString() << "\": stored tasks: [" << storedTitles().join(u", "_s).toStdString()
            << "]; the app said: " << app.readAll().toStdString();
    }
}
