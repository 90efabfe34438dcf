/*
 * Checks how playing media is paused and later resumed over D-Bus, judged by the calls that fake
 * player processes say they received. The fixture brings up a private bus and a connection to it,
 * and each test adds players in a chosen state before it builds the object under test on that
 * connection. A test then pauses, resumes, and compares each player's call list with the exact
 * sequence expected. The lists are cumulative, so a later check also repeats the earlier calls.
 */
#include "platform/desktop/MprisMediaPlayers.h"

#include "support/EventLoop.h"
#include "support/MemoryUserDefaults.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

// A session bus of the test's own, so that no player of another test is seen,
// with fake players on it.
class MediaPlayersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // The daemon prints its address on standard output, so the first output also supplies what
        // every client needs to connect. After a skip here `bus` stays null, and TearDown still
        // runs.
        if (!daemon.waitForReadyRead(10000))
            GTEST_SKIP() << "dbus-daemon could not start";
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("media-test")));
        ASSERT_TRUE(bus->isConnected());
        defaults.setBool(QStringLiteral("pendro.voice.pauseMedia"), true);
    }

    void TearDown() override
    {
        for (auto& player : players) {
            player->kill();
            player->waitForFinished();
        }
        bus.reset();
        // Qt keeps a named connection open after the last handle is gone. Left in place, the next
        // test's connectToBus with this name would get the connection to the killed daemon.
        QDBusConnection::disconnectFromBus(QStringLiteral("media-test"));
        // The connection that calls() opens, which uses the address as its name.
        QDBusConnection::disconnectFromBus(address);
        daemon.kill();
        daemon.waitForFinished();
    }

    void startPlayer(const QString& name, const QString& status)
    {
        auto player = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces any inherited session address, so the player joins this bus and not the
        // desktop's.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        player->setProcessEnvironment(env);
        player->start(QStringLiteral(FAKE_MPRIS_PLAYER), {name, status});
        ASSERT_TRUE(player->waitForReadyRead(10000)) << "the fake player did not start";
        // Destroying a QProcess kills its program, so the fixture must own the player for it to
        // outlive this call.
        players.push_back(std::move(player));
    }

    // The calls the player received so far; `status` first sets its status, as the user would.
    std::string calls(const QString& name, const QString& status = {})
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.") + name,
                                           QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.pendro.Test"),
                                           status.isEmpty() ? QStringLiteral("Calls") : QStringLiteral("SetStatus"));
        if (!status.isEmpty())
            message << status;
        const QDBusReply<QStringList> reply = QDBusConnection::connectToBus(address, address).call(message);
        // "(no answer)" keeps a failed call apart from an empty string, which means that the
        // player received nothing.
        return reply.isValid() ? reply.value().join(QStringLiteral(", ")).toStdString() : "(no answer)";
    }

    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> bus;
    MemoryUserDefaults defaults;
    std::vector<std::unique_ptr<QProcess>> players;
};

TEST_F(MediaPlayersTest, OnlyAPlayingPlayerIsPausedAndResumedOnce)
{
    startPlayer(QStringLiteral("playing"), QStringLiteral("Playing"));
    startPlayer(QStringLiteral("paused"), QStringLiteral("Paused"));
    startPlayer(QStringLiteral("stopped"), QStringLiteral("Stopped"));
    MprisMediaPlayers media(*bus, defaults);

    EXPECT_TRUE(media.pausePlaying());
    EXPECT_EQ(calls(QStringLiteral("playing")), "Get PlaybackStatus, Pause");
    media.resumePaused();
    // The second resume must add nothing: the list below ends in a single Play.
    media.resumePaused();
    EXPECT_EQ(calls(QStringLiteral("playing")), "Get PlaybackStatus, Pause, Get PlaybackStatus, Play");
    for (const QString& untouched : {QStringLiteral("paused"), QStringLiteral("stopped")})
        EXPECT_EQ(calls(untouched), "Get PlaybackStatus") << untouched.toStdString();
}

TEST_F(MediaPlayersTest, NothingPlayingPausesNothing)
{
    startPlayer(QStringLiteral("paused"), QStringLiteral("Paused"));
    MprisMediaPlayers media(*bus, defaults);
    EXPECT_FALSE(media.pausePlaying());
    media.resumePaused();
    EXPECT_EQ(calls(QStringLiteral("paused")), "Get PlaybackStatus");
}

// The user started the player again while the command ran: it is not touched.
TEST_F(MediaPlayersTest, APlayerTheUserResumedIsLeftAlone)
{
    startPlayer(QStringLiteral("playing"), QStringLiteral("Playing"));
    MprisMediaPlayers media(*bus, defaults);
    ASSERT_TRUE(media.pausePlaying());
    // Playing again before the resume, the player gets one more status query and no Play.
    calls(QStringLiteral("playing"), QStringLiteral("Playing"));
    media.resumePaused();
    EXPECT_EQ(calls(QStringLiteral("playing")), "Get PlaybackStatus, Pause, Get PlaybackStatus");
}

TEST_F(MediaPlayersTest, SettingOffMakesNoCall)
{
    startPlayer(QStringLiteral("playing"), QStringLiteral("Playing"));
    // First the setting is false, then it is missing altogether; both must count as off, without
    // even a status query.
    for (const bool absent : {false, true}) {
        if (absent)
            defaults.remove(QStringLiteral("pendro.voice.pauseMedia"));
        else
            defaults.setBool(QStringLiteral("pendro.voice.pauseMedia"), false);
        MprisMediaPlayers media(*bus, defaults);
        EXPECT_FALSE(media.pausePlaying());
        media.resumePaused();
        EXPECT_EQ(calls(QStringLiteral("playing")), "");
    }
}
