/*
 * Drives a change stream against a fake backend over a real connection, while the stream's timers
 * run on the test's clock. A test therefore turns the event loop until a state such as connected
 * or retry pending is reached, and then moves the clock. An `:ok` runs the connect handler, data
 * blocks tell the subscribers, and a lost connection is retried after growing waits. A 401 or an
 * expired session stops the stream, and activation then does not reopen it.
 */
#include "backend/SSEStream.h"

#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/SystemEvents.h"
#include "store/SyncOutbox.h"
#include "support/BackendTestEnv.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using Reply = FakeBackend::Reply;

namespace {

// A change stream against the fake backend, signed in as Ada.
class SSEStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { token = env.signIn(); }

    // Gives the stream one subscriber from the start, which counts in `subscriberCount`. The
    // reference is to the object held by `stream`, so a second call destroys the earlier stream
    // and leaves its reference dangling.
    SSEStream& makeStream()
    {
        SSEStream::Dependencies deps;
        deps.backend = &env.ctx;
        deps.systemEvents = &systemEvents;
        deps.onUnauthorized = [this](const std::optional<QString>& sent) { unauthorized.append(sent.value_or("-")); };
        stream = std::make_unique<SSEStream>(deps);
        stream->setOnConnect([this] { ++connects; });
        stream->subscribe([this] { ++changes; });
        return *stream;
    }

    bool waitConnected()
    {
        return processEventsUntil([&] { return stream->isConnected(); });
    }
    // `:ok` and keep-alives count as well as changes: once connected, an event with two data
    // blocks brings the count to 3.
    bool waitBlocks(quint64 n)
    {
        return processEventsUntil([&] { return stream->blocksRead() >= n; });
    }
    // Wait for this before advancing the clock: a timer set after the advance would still have its
    // whole wait ahead.
    bool waitReconnectPending()
    {
        return processEventsUntil([&] { return stream->reconnectPending(); });
    }
    qsizetype streamRequests() const { return env.backend.requests("GET", "/sync/stream").size(); }
    // Used before checks that something did not happen, where there is no condition to wait for:
    // queued work gets five turns to run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Declared before `stream`, as are the system events, so both outlive it: members are
    // destroyed in reverse order, and the stream is given pointers to them.
    BackendTestEnv env;
    SystemEvents systemEvents;
    QString token;
    std::unique_ptr<SSEStream> stream;
    int connects = 0;
    int changes = 0;
    QStringList unauthorized;
};

} // namespace

TEST_F(SSEStreamTest, ConnectsWithTheTokenAndTellsOfChanges)
{
    SSEStream& s = makeStream();
    s.connect();
    ASSERT_TRUE(waitConnected());
    const auto request = env.backend.requests("GET", "/sync/stream").first();
    EXPECT_EQ(request.bearerToken(), token);
    EXPECT_EQ(request.header("x-client"), QByteArray("macos"));
    // Beside the transport's own headers (and the server's notes of the
    // connection), exactly those two.
    const QStringList transport{"host",       "connection", "accept-encoding", "accept-language", "user-agent",
                                "local_addr", "local_port", "remote_addr",     "remote_port"};
    QStringList names;
    for (const auto& [name, value] : request.headers)
        names.append(QString::fromLatin1(name).toLower());
    // What is left is compared as a whole list, so an extra header, or one sent twice, fails the
    // check.
    names.removeIf([&](const QString& name) { return transport.contains(name); });
    EXPECT_EQ(names, (QStringList{"authorization", "x-client"}));
    // The first ":ok" runs the on-connect handler but tells no subscriber.
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(changes, 0);

    env.backend.emitStreamEvent("event: change\ndata: {}\n\ndata: second\n\n");
    ASSERT_TRUE(waitBlocks(3));
    EXPECT_EQ(changes, 2);
    env.backend.emitStreamEvent(": keep-alive\n\nretry: 10\n\n");
    ASSERT_TRUE(waitBlocks(5));
    EXPECT_EQ(changes, 2);

    // A reconnection's ":ok" also tells the subscribers: changes may have been missed.
    env.backend.closeStreams();
    ASSERT_TRUE(waitReconnectPending());
    EXPECT_FALSE(s.isConnected());
    env.clock.advance(1s);
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(streamRequests(), 2);
}

TEST_F(SSEStreamTest, BacksOffWithJitterAndStartsAgainAfterABlock)
{
    // Eight answers that end at once, without an `:ok`, keep the failures in a row. The ninth
    // request finds the script used up and gets the real stream.
    env.backend.script("GET", "/sync/stream", QList<Reply>(8, Reply::empty(200)));
    SSEStream& s = makeStream();
    s.connect();
    QList<qint64> waits;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(waitReconnectPending());
        waits.append(env.clock.nextDelayMs());
        env.clock.advance(std::chrono::milliseconds(env.clock.nextDelayMs()));
    }
    // The wait doubles from 1 s and is capped at 30 s, where the sixth step would be 32,000. These
    // are whole steps, so the environment's own draw adds no jitter; the test replaces it further
    // down.
    EXPECT_EQ(waits, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    // The jitter is a quarter either way: the draw spans [0, 2^53].
    ASSERT_FALSE(env.jitterAsked.isEmpty());
    EXPECT_EQ(env.jitterAsked.first(), (std::pair<qint64, qint64>{0, qint64(1) << 53}));

    // The eighth answer also ends at once; then a connection that delivers ":ok" resets the steps.
    ASSERT_TRUE(waitReconnectPending());
    env.clock.advance(30s);
    ASSERT_TRUE(waitConnected());
    env.backend.closeStreams();
    ASSERT_TRUE(waitReconnectPending());
    EXPECT_EQ(env.clock.nextDelayMs(), 1000);

    // The extremes of the jitter.
    env.ctx.randomInRange = [](qint64, qint64 hi) { return hi; };
    // This wait was drawn before the function was replaced, so it is still 1 s.
    env.clock.advance(1s);
    ASSERT_TRUE(waitConnected());
    env.backend.closeStreams(true);
    ASSERT_TRUE(waitReconnectPending());
    // The highest draw adds a quarter: 1000 * 1.25. The step is the first one again because an
    // `:ok` arrived in between.
    EXPECT_EQ(env.clock.nextDelayMs(), 1250);
}

// A connection cut before any answer is tried again only after the stream's own wait.
TEST_F(SSEStreamTest, ADropBeforeAnyAnswerWaitsBeforeTheNextConnection)
{
    env.backend.script("GET", "/sync/stream", {Reply::drop()});
    SSEStream& s = makeStream();
    s.connect();
    ASSERT_TRUE(waitReconnectPending());
    // The server saw one request, so the network layer did not quietly repeat the dropped one.
    EXPECT_EQ(streamRequests(), 1);
    EXPECT_EQ(env.clock.nextDelayMs(), 1000);
    env.clock.advance(1s);
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(streamRequests(), 2);
}

TEST_F(SSEStreamTest, A401StopsTheStreamUntilItIsConnectedAgain)
{
    env.backend.script("GET", "/sync/stream", {Reply::error(401, "expired")});
    SSEStream& s = makeStream();
    LogCapture log;
    s.connect();
    ASSERT_TRUE(processEventsUntil([&] { return !unauthorized.isEmpty(); }));
    // The handler may run while the reply's signal is still being delivered; these turns let the
    // rest of the handling finish before the log is read.
    settle();
    EXPECT_EQ(log.lines(), QStringList()) << "the reply is not ended from inside its own signal";
    EXPECT_EQ(unauthorized, QStringList{token});
    EXPECT_TRUE(s.manuallyDisconnected());
    EXPECT_FALSE(s.reconnectPending());
    systemEvents.emitDidBecomeActive(); // activation does not reopen a stopped stream
    settle();
    EXPECT_EQ(streamRequests(), 1);

    s.connect();
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(streamRequests(), 2);
}

TEST_F(SSEStreamTest, TheBodyOfAnErrorAnswerIsNotRead)
{
    // This body would pass for a stream if it were read: `:ok` would run the connect handler and
    // `data: x` would tell the subscriber. The counters at 0 show that the status is looked at
    // first.
    env.backend.script("GET", "/sync/stream",
                       {Reply{Reply::Kind::Respond, 503, ":ok\n\ndata: x\n\n", "text/event-stream", {}}});
    SSEStream& s = makeStream();
    s.connect();
    ASSERT_TRUE(waitReconnectPending());
    EXPECT_EQ(s.blocksRead(), 0u);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(connects, 0);
    env.clock.advance(1s);
    ASSERT_TRUE(waitConnected()); // the next answer is the real stream
}

TEST_F(SSEStreamTest, AnEventLargerThanTheLimitDropsTheConnection)
{
    SSEStream& s = makeStream();
    s.connect();
    ASSERT_TRUE(waitConnected());
    // With the 6 bytes of `data: ` the block is 6 over the limit, so the parser overflows and no
    // change is told.
    env.backend.emitStreamEvent("data: " + QByteArray(SSEParser::maxEventBytes, 'x') + "\n\n");
    ASSERT_TRUE(waitReconnectPending());
    EXPECT_FALSE(s.isConnected());
    EXPECT_EQ(changes, 0);
    env.clock.advance(std::chrono::milliseconds(env.clock.nextDelayMs()));
    ASSERT_TRUE(waitConnected());
    env.backend.emitStreamEvent();
    ASSERT_TRUE(processEventsUntil([&] { return changes == 2; })); // the reconnection's ":ok", then the event
}

TEST_F(SSEStreamTest, SilenceForAMinuteReconnects)
{
    SSEStream& s = makeStream();
    LogCapture log;
    s.connect();
    ASSERT_TRUE(waitConnected());
    env.clock.advance(59s);
    settle();
    EXPECT_TRUE(s.isConnected());
    env.clock.advance(1s);
    ASSERT_TRUE(waitReconnectPending());
    EXPECT_FALSE(s.isConnected());
    settle();
    EXPECT_EQ(log.lines(), QStringList()) << "the dropped reply is not read";
}

// The backend `make run` starts keeps a quiet stream alive as a deployed one does,
// so the app's idle time-out never ends a connection to it.
TEST(SSEStreamKeepAlive, AQuietStreamToTheLocalBackendOutlivesTheIdleTimeout)
{
    // At least four keep-alives fit into the idle time, so a late one does not end the connection.
    EXPECT_LE(FakeBackend::standaloneKeepAlive * 4, SSEStream::idleTimeout);

    // The same keep-alive, quicker: the backend's clock is real, the stream's the test's.
    FakeBackend::Options options;
    options.keepAlive = 20ms;
    BackendTestEnv env(options);
    env.signIn();
    SSEStream::Dependencies deps;
    deps.backend = &env.ctx;
    SSEStream stream(deps);
    int changes = 0;
    stream.subscribe([&] { ++changes; });
    stream.connect();
    ASSERT_TRUE(processEventsUntil([&] { return stream.isConnected(); }));

    // Each keep-alive starts the idle time anew; between two, all but a second of it passes.
    for (int i = 0; i < 3; ++i) {
        const quint64 seen = stream.blocksRead();
        ASSERT_TRUE(processEventsUntil([&] { return stream.blocksRead() > seen; }));
        // If a block did not restart the idle time, the second round would end the connection: 59
        // + 59 s against 60.
        env.clock.advance(SSEStream::idleTimeout - 1s);
    }
    EXPECT_TRUE(stream.isConnected());
    EXPECT_FALSE(stream.reconnectPending());
    EXPECT_EQ(env.backend.requests("GET", "/sync/stream").size(), 1);
    EXPECT_EQ(changes, 0); // a keep-alive is no change
}

TEST_F(SSEStreamTest, NoTokenOrNoHttpsNoRequest)
{
    {
        env.tokens.keychainDelete(TokenStore::tokenAccount);
        SSEStream& s = makeStream();
        s.connect();
        settle();
        EXPECT_FALSE(s.isOpen());
    }
    // Signed in again, so that the missing HTTPS is the one reason left for not connecting.
    env.signIn();
    env.ctx.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(env.backend.port());
    SSEStream& s = makeStream();
    s.connect();
    settle();
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(env.backend.requestCount(), 0);
}

TEST_F(SSEStreamTest, StopsOnSessionExpiryAndActivationReopensAClosedStream)
{
    SSEStream& s = makeStream();
    s.connect();
    ASSERT_TRUE(waitConnected());
    s.disconnect(); // closed, not stopped
    systemEvents.emitDidBecomeActive();
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(streamRequests(), 2);

    // Unlike `disconnect` above, this sets `manuallyDisconnected`, the state in which activation
    // leaves the stream closed.
    env.notifications.post(QString::fromLatin1(NotificationCenter::SessionExpired));
    settle();
    EXPECT_FALSE(s.isOpen());
    EXPECT_TRUE(s.manuallyDisconnected());
    systemEvents.emitDidBecomeActive();
    settle();
    EXPECT_FALSE(s.isOpen());
}

TEST_F(SSEStreamTest, SettingTheChangeHandlerReplacesIt)
{
    SSEStream& s = makeStream();
    // This is the subscriber added by `makeStream`. The handler set below takes one further place,
    // which a second call reuses and an empty function gives back.
    EXPECT_EQ(s.subscriberCount(), 1);
    int first = 0, second = 0;
    s.setOnChange([&] { ++first; });
    s.setOnChange([&] { ++second; });
    EXPECT_EQ(s.subscriberCount(), 2);
    s.notifySubscribers();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    s.setOnChange({});
    EXPECT_EQ(s.subscriberCount(), 1);
}

TEST_F(SSEStreamTest, EveryConnectionKicksTheOutbox)
{
    QTemporaryDir dir;
    Paths::setAppDataDirForTesting(dir.path());
    SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
    bool tokenForOutbox = false; // queued while it had none: the queue waits for a kick
    SyncOutbox::Dependencies od;
    od.defaults = &defaults;
    od.clock = &env.clock;
    od.readToken = [&]() -> std::optional<QString> { return tokenForOutbox ? std::optional(token) : std::nullopt; };
    SyncOutbox outbox(od);
    outbox.enqueue("DELETE", "/tasks/T1", std::nullopt, "T1");
    QSignalSpy passes(&outbox.drain(), &OutboxDrain::drainPassEnded);
    // The first pass, made without a token, has to end and be cleared from the spy. Otherwise that
    // pass, and not the connection, could satisfy the wait at the end.
    ASSERT_TRUE(processEventsUntil([&] { return !outbox.drain().isDraining(); }));
    passes.clear();

    tokenForOutbox = true;
    SSEStream::Dependencies deps;
    deps.backend = &env.ctx;
    deps.outbox = &outbox;
    SSEStream s(deps);
    s.connect();
    ASSERT_TRUE(processEventsUntil([&] { return passes.count() > 0; }));
    Paths::setAppDataDirForTesting(QString());
}

TEST_F(SSEStreamTest, AStreamRedirectedWithinTheBackendIsHeard)
{
    // The redirect's own status is not the stream's answer: the final 200 is.
    env.backend.script("GET", QStringLiteral("/sync/stream"),
                       {Reply::empty(307).withHeader("Location", "/sync/stream")});
    SSEStream& s = makeStream();
    s.connect();
    ASSERT_TRUE(waitConnected());
    // The redirect and its target share a path, so both requests count here.
    EXPECT_EQ(streamRequests(), 2);
    env.backend.emitStreamEvent();
    // The two blocks are the `:ok` and the event. Following a redirect is no reconnection, so that
    // `:ok` tells no subscriber and one change is counted.
    ASSERT_TRUE(waitBlocks(2));
    EXPECT_EQ(changes, 1);
}

TEST_F(SSEStreamTest, AStreamRedirectedElsewhereIsNotFollowedAndBacksOff)
{
    // another host name for the same server is another origin
    const QByteArray elsewhere = "https://localhost:" + QByteArray::number(env.backend.port()) + "/sync/stream";
    env.backend.script("GET", QStringLiteral("/sync/stream"), {Reply::empty(307).withHeader("Location", elsewhere)});
    SSEStream& s = makeStream();
    s.connect();
    ASSERT_TRUE(waitReconnectPending());
    // `localhost` leads to the same server, so a redirect that was followed would show up as a
    // second request.
    EXPECT_EQ(streamRequests(), 1);
    EXPECT_FALSE(s.isConnected());
}
