/*
 * Checks that one copy of the app runs per data folder and that a later launch hands over to it
 * through a local socket. The tests look at where the socket lies, send it raw bytes to see what
 * it accepts, and start the real program as a second process. The server under test lives in the
 * test's own process, so every exchange needs the event loop to run while the test waits.
 */
#include "platform/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets its own runtime folder, so no running copy of the user's is found.
class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        previous = qgetenv("XDG_RUNTIME_DIR");
        // Has to happen before a SingleInstance is created, or its socket would end up in the
        // user's own runtime folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }

    // Sends raw bytes and returns what came back before the server closed; the
    // event loop runs meanwhile, as the server lives in this process.
    QByteArray send(const QString& path, const QByteArray& bytes)
    {
        QLocalSocket socket;
        // Created before the connection is made, so that a quick close by the server is recorded.
        QSignalSpy closed(&socket, &QLocalSocket::disconnected);
        QByteArray answer;
        QObject::connect(&socket, &QLocalSocket::readyRead, [&] { answer += socket.readAll(); });
        socket.connectToServer(path);
        socket.write(bytes);
        EXPECT_TRUE(closed.wait(5000)) << "the server kept the connection open";
        // Adds what may have arrived together with the close and was not yet read.
        return answer + socket.readAll();
    }

    QTemporaryDir runtime;
    QTemporaryDir data;
    QByteArray previous;
};

TEST_F(SingleInstanceTest, SocketIsPrivateAndPerDataFolder)
{
    SingleInstance server(data.path());
    ASSERT_TRUE(server.listen());
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(server.socketPath()).path()).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type. 0700 means that only the owner
    // can enter the folder and so reach the socket.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QTemporaryDir other;
    EXPECT_NE(SingleInstance::socketPathFor(other.path()), server.socketPath());
    // No server listens for the other folder, so asking fails although one is running for the
    // first.
    EXPECT_FALSE(SingleInstance(other.path()).askRunningCopyToShow(500));
}

TEST_F(SingleInstanceTest, AcceptsShowAndRefusesAnythingElse)
{
    SingleInstance server(data.path());
    ASSERT_TRUE(server.listen());
    QSignalSpy shown(&server, &SingleInstance::showRequested);

    const struct
    {
        QByteArray sent;
        bool accepted;
    } cases[] = {
        {"show\n", true},      {"hello\n", false}, {"SHOW\n", false},
        {"show now\n", false}, {"quit\n", false},  {QByteArray(200, 'x'), false}, // no line end, too long
    };
    for (const auto& c : cases) {
        // The spy keeps counting across the rows, so each row looks only at what it added itself.
        const int before = shown.count();
        const QByteArray answer = send(server.socketPath(), c.sent);
        EXPECT_EQ(answer == "ok\n", c.accepted) << c.sent.left(20).constData();
        EXPECT_EQ(shown.count() - before, c.accepted ? 1 : 0) << c.sent.left(20).constData();
    }
}

TEST_F(SingleInstanceTest, ASecondLaunchOfTheAppAsksTheFirstToShowAndExits)
{
    // The folder the app derives from XDG_DATA_HOME, set below. Both copies have to arrive at the
    // same path, or the second would not find the first.
    SingleInstance first(data.path() + u"/Pendro"_s);
    ASSERT_TRUE(first.listen());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, data.path());
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    // Without a display the program could not start its user interface, so it gets Qt's offscreen
    // platform.
    if (!env.contains(u"DISPLAY"_s))
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(PENDRO_APP_PATH), {});
    ASSERT_TRUE(second.waitForStarted(10'000));
    QSignalSpy finished(&second, &QProcess::finished);
    EXPECT_TRUE(shown.wait(20'000)) << "the second launch did not ask to show";
    // The process may have ended while the line above was waiting. A wait for a new signal would
    // then run out of time, so the count is looked at first.
    EXPECT_TRUE(finished.count() > 0 || finished.wait(10'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(shown.count(), 1);
    // It went no further: it made no data of its own.
    EXPECT_FALSE(QFileInfo::exists(data.filePath(u"Pendro/defaults.sqlite"_s)));
}

} // namespace
