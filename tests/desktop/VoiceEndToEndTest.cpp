#include "platform/SpeechDecoder.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "support/EventLoop.h"
#include "support/StoredRecords.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A word typed on the keyboard while the hotkey is held: it must reach no file and
// no log line of the app.
const QString typedWord = u"xylophone"_s;

bool runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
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
        QProcessEnvironment pulseEnv = env;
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
    bool xdotool(const QStringList& args) { return runTool(u"xdotool"_s, args, env); }

    // The task with this title, from the app's data file as it is on disk now.
    std::optional<TaskModel> storedTask(const QString& title) const
    {
        const SqliteUserDefaults file(profile(u"defaults.sqlite"_s));
        for (const TaskModel& task : storedRecords<TaskModel>(file, AppStore::tasksKey)) {
            if (task.title.compare(title, Qt::CaseInsensitive) == 0)
                return task;
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
    QProcess server;
    QProcess pulse;
    QProcess app;
    QProcess holder;
    QProcessEnvironment env;
};

TEST_F(VoiceEndToEndTest, ASpokenCommandStartsItsTask)
{
    const QString spoken = dir.filePath(u"spoken.wav"_s);
    const QString padded = dir.filePath(u"command.wav"_s);
    ASSERT_TRUE(runTool(u"flite"_s, {u"-voice"_s, u"slt"_s, u"-t"_s, u"start writing the quarterly report"_s,
                                     u"-o"_s, spoken}));
    ASSERT_TRUE(runTool(u"sox"_s, {spoken, padded, u"pad"_s, u"0.3"_s, u"0.6"_s}));

    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(PENDRO_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    // The window is up, and the voice engine set up at its first appearance.
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s, u"Pendro"_s});
    ASSERT_TRUE(search.waitForFinished(30000)) << "no Pendro window: " << app.readAll().toStdString();

    // Hold the default hotkey; listening has begun when its recording appears.
    holder.setProcessEnvironment(env);
    holder.start(u"xdotool"_s, {u"keydown"_s, u"Control_L"_s, u"Alt_L"_s, u"Shift_L"_s, u"sleep"_s, u"600"_s});
    ASSERT_TRUE(holder.waitForStarted());
    const QString recordings = profile(u"recordings"_s);
    ASSERT_TRUE(processEventsUntil([&] { return !QDir(recordings).entryList(QDir::Files).isEmpty(); },
                                   std::chrono::seconds(20)))
        << "listening did not start: " << app.readAll().toStdString();

    ASSERT_TRUE(xdotool({u"type"_s, typedWord}));
    ASSERT_TRUE(runTool(u"paplay"_s, {u"--device=mic_test"_s, padded}, env));
    ASSERT_TRUE(xdotool({u"keyup"_s, u"Control_L"_s, u"Alt_L"_s, u"Shift_L"_s}));
    holder.kill();
    holder.waitForFinished();

    const QString title = u"Writing the quarterly report"_s;
    std::optional<TaskModel> task;
    QElapsedTimer sinceRead; // the file is read a few times a second, not in a tight loop
    const bool started = processEventsUntil([&] {
        if (sinceRead.isValid() && sinceRead.elapsed() < 200)
            return false;
        sinceRead.start();
        task = storedTask(title);
        return task && task->isActive;
    }, std::chrono::seconds(30));
    if (!started) {
        // What the app did instead: the tasks it stored, the running one marked.
        QStringList stored;
        const SqliteUserDefaults file(profile(u"defaults.sqlite"_s));
        for (const TaskModel& t : storedRecords<TaskModel>(file, AppStore::tasksKey))
            stored << (t.isActive ? u"*"_s : QString()) + t.title;
        ADD_FAILURE() << "no running task \"" << title.toStdString() << "\"; stored tasks: ["
                      << stored.join(u", "_s).toStdString() << "]; the app said: " << app.readAll().toStdString();
    }
    // Every recording is gone once the command is done.
    EXPECT_TRUE(processEventsUntil([&] { return QDir(recordings).entryList(QDir::Files).isEmpty(); }));

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    const QByteArray output = app.readAll();
    EXPECT_FALSE(output.contains(typedWord.toUtf8())) << output.toStdString();
    QDirIterator files(dir.filePath(u"data"_s), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(typedWord.toUtf8())) << "the typed word is in " << file.fileName().toStdString();
    }
}
