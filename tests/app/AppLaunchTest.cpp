#include "support/SparseFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

// Starts the real app with its own data folder and waits for `path` to appear.
// Waits until `holds` is true while the app runs; false when it ends first or the
// time runs out.
bool waitWhileRunning(const std::function<bool()>& holds, QProcess& app, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (holds())
            return true;
        if (app.state() == QProcess::NotRunning)
            return false;
        app.waitForFinished(50);
    }
    return false;
}

bool waitForFile(const QString& path, QProcess& app, int timeoutMs)
{
    return waitWhileRunning([&] { return QFileInfo::exists(path); }, app, timeoutMs);
}

// The app's visible window called "Pendro", as xdotool finds it now; empty while it
// has none. Looked up afresh each time: the platform may replace a window it has
// just made (a renderer that falls back recreates its surface), which leaves an
// id found earlier pointing at nothing.
QString visibleWindowOf(const QProcess& app, const QString& xdotool)
{
    QProcess find;
    find.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(app.processId()), QStringLiteral("--name"), QStringLiteral("^Pendro$")});
    find.waitForFinished(5'000);
    return QString::fromLatin1(find.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Waits until the app shows its main window (found by xdotool, which needs an X
// display) or ends. Without a display there is nothing to look for: true at once.
bool waitForMainWindow(QProcess& app, int timeoutMs)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") || xdotool.isEmpty())
        return app.state() == QProcess::Running;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs && app.state() == QProcess::Running) {
        if (!visibleWindowOf(app, xdotool).isEmpty())
            return true;
        app.waitForFinished(200);
    }
    return false;
}

// Starts the app with its data under `home`.
void startApp(const QTemporaryDir& home, QProcess& app)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    // With a display the window must be a real one xdotool can find; the test
    // program's own offscreen platform is not passed on.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               env.contains(QStringLiteral("DISPLAY")) ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(PENDRO_APP_PATH), {});
}

TEST(AppLaunch, StartsStaysUpAndCreatesAPrivateDefaultsFile)
{
    QTemporaryDir home;
    QProcess app;
    startApp(home, app);
    ASSERT_TRUE(app.waitForStarted(10'000));

    const QString defaults = home.filePath(QStringLiteral("Pendro/defaults.sqlite"));
    ASSERT_TRUE(waitForFile(defaults, app, 20'000)) << "the app exited or wrote no defaults file";
    // The window loads after the store; a QML failure would end the process here.
    ASSERT_TRUE(waitForMainWindow(app, 20'000)) << "no window; the app exited with " << app.exitCode();
    EXPECT_EQ(app.state(), QProcess::Running);
    // FFmpeg's libraries wait for the first recording, PocketSphinx's and espeak-ng's
    // for the first recognition: a launch does not carry them. The session token is
    // read over D-Bus directly, without GIO or libsecret.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : {"libavcodec", "libpocketsphinx", "libespeak-ng", "libgio-2.0", "libsecret-1"})
        EXPECT_FALSE(mapped.contains(library)) << library << " was loaded at launch";

    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(defaults).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(home.filePath(QStringLiteral("Pendro"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // SIGTERM quits the orderly way (the quit-time work runs), not by the signal.
    app.terminate();
    const bool ended = app.waitForFinished(20'000);
    if (!ended)
        app.kill();
    ASSERT_TRUE(ended) << "SIGTERM did not end the app";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

// The most memory the process has held at once (its "VmHWM"), in bytes; -1 when unknown.
qint64 peakMemoryOf(const QProcess& app)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(app.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// What a failed or damaged earlier run can leave in the data folder: a breadcrumb
// of 20,000 well-formed frames, and a gigabyte (never written: no disk) as each
// analytics buffer, the old outbox file, the crash and hang records and the data
// file itself. The window comes, nothing of a gigabyte is read, the breadcrumb is
// taken, the records removed, and the old outbox file and the data file set aside.
TEST(AppLaunch, HugeFilesOfAnEarlierRunNeitherHoldTheWindowNorAreReadWhole)
{
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("Pendro"));
    ASSERT_TRUE(QDir().mkpath(data));
    QJsonArray frames;
    for (int i = 0; i < 20000; ++i)
        frames.append(QStringLiteral("%1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(204, u'f'));
    QFile crumb(data + QStringLiteral("/crash-breadcrumb.json"));
    ASSERT_TRUE(crumb.open(QIODevice::WriteOnly));
    crumb.write(QJsonDocument(QJsonObject{{QStringLiteral("ts"), QStringLiteral("2025-03-04T09:15:02Z")},
                                          {QStringLiteral("exceptionName"), QStringLiteral("std::bad_alloc")},
                                          {QStringLiteral("frames"), frames}})
                    .toJson(QJsonDocument::Compact));
    crumb.close();
    const qint64 huge = qint64(1) << 30;
    for (const char* name : {"voice-analytics-buffer.json", "product-analytics-buffer.json", "sync-outbox-anon.json",
                             "crash-signal.bin", "hang-record.json", "defaults.sqlite"})
        ASSERT_TRUE(makeSparseFile(data + u'/' + QLatin1String(name), huge)) << name;

    QProcess app;
    startApp(home, app);
    ASSERT_TRUE(app.waitForStarted(10'000));
    ASSERT_TRUE(waitForFile(data + QStringLiteral("/defaults.sqlite"), app, 20'000));
    ASSERT_TRUE(waitForMainWindow(app, 20'000)) << "no window; the app exited with " << app.exitCode();

    // Both are taken as the launch goes on, which need not be before the window shows.
    EXPECT_TRUE(waitWhileRunning([&] { return !QFileInfo::exists(crumb.fileName()); }, app, 20'000))
        << "taken at launch";
    EXPECT_TRUE(waitWhileRunning([&] { return !QFileInfo::exists(data + QStringLiteral("/sync-outbox-anon.json")); },
                                 app, 20'000));
    // made again, empty, for this run's own crash
    EXPECT_TRUE(waitWhileRunning([&] { return QFileInfo(data + QStringLiteral("/crash-signal.bin")).size() == 0; }, app,
                                 20'000));
    for (const char* name : {"sync-outbox-anon.json", "defaults.sqlite"}) {
        const QStringList kept =
            QDir(data).entryList({QLatin1String(name) + QStringLiteral(".damaged-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1) << name;
        EXPECT_LT(allocatedBytes(data + u'/' + kept.first()), 1 << 20) << "set aside, not copied: " << name;
    }
    const qint64 peak = peakMemoryOf(app);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, qint64(600) << 20) << "a gigabyte was read";

    app.terminate();
    const bool ended = app.waitForFinished(20'000);
    if (!ended)
        app.kill();
    ASSERT_TRUE(ended) << "SIGTERM did not end the app";
    EXPECT_EQ(app.exitCode(), 0);
}

// The second copy asks the first to come forward and leaves; the first goes on.
TEST(AppLaunch, ASecondLaunchLeavesTheFirstRunning)
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(PENDRO_APP_PATH), {});
    ASSERT_TRUE(first.waitForStarted(10'000));
    ASSERT_TRUE(waitForFile(home.filePath(QStringLiteral("Pendro/defaults.sqlite")), first, 20'000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(PENDRO_APP_PATH), {});
    ASSERT_TRUE(second.waitForFinished(20'000)) << "the second copy did not leave";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << "the first copy did not answer";
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(5'000))
        first.kill();
}

// A data folder that cannot be made stops the app before it writes anything; it
// says why and waits in a window of its own until the user has read it.
TEST(AppLaunch, ARefusalToStartWaitsForTheUsersAcknowledgement)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") || xdotool.isEmpty())
        GTEST_SKIP() << "needs an X display and xdotool to press a key in the app's window";
    QTemporaryDir home;
    QTemporaryDir runtime;
    QFile notAFolder(home.filePath(QStringLiteral("data")));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), notAFolder.fileName());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")); // a window xdotool can find

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(PENDRO_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(10'000));
    ASSERT_TRUE(waitForMainWindow(app, 20'000)) << "no window says why";
    EXPECT_EQ(app.state(), QProcess::Running) << "the app left before the user read why";

    // Sent to the window itself (other tests' windows on the same display may take the
    // focus), and again until the window is ready for keys: a loaded machine may map it
    // before its contents have loaded.
    for (int tries = 0; tries < 10 && app.state() == QProcess::Running; ++tries) {
        if (const QString window = visibleWindowOf(app, xdotool); !window.isEmpty())
            QProcess::execute(xdotool,
                              {QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Return")});
        app.waitForFinished(2'000);
    }
    ASSERT_EQ(app.state(), QProcess::NotRunning) << "Return did not acknowledge";
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_TRUE(app.readAllStandardError().contains("cannot create its data folder"));
    EXPECT_FALSE(QFileInfo::exists(notAFolder.fileName() + QStringLiteral("/Pendro")));
    if (app.state() != QProcess::NotRunning)
        app.kill();
}

} // namespace
