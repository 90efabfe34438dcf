#include "SyncFixture.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"

#include <QNetworkReply>
#include <QNetworkRequest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using ChangeStreamToStore = SyncFixture;

// Another device of the same user creates a task: an HTTPS POST of its own.
void postFromElsewhere(BackendTestEnv& env, const QString& token, const TaskModel& task)
{
    QNetworkAccessManager otherDevice;
    QNetworkRequest request(QUrl(env.backend.baseUrl() + QStringLiteral("/tasks")));
    request.setSslConfiguration(env.backend.clientTls());
    request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // pushed as an app pushes it: what the record leaves out goes as null
    QJsonObject body = QJsonDocument::fromJson(toJson(task)).object();
    for (const QString key : {u"completedAt"_s, u"previousTaskId"_s, u"tagId"_s})
        if (!body.contains(key))
            body.insert(key, QJsonValue::Null);
    QNetworkReply* reply = otherDevice.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(processEventsUntil([&] { return reply->isFinished(); }));
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete reply;
}

} // namespace

TEST_F(ChangeStreamToStore, AChangeMadeElsewhereArrivesThroughTheStreamAndAPull)
{
    const QString token = signIn();
    putOnServer(ada, QStringLiteral("tasks"),
                serverTask(QStringLiteral("T1"), QStringLiteral("2025-03-04T08:00:00.000Z")));

    AppStore& s = makeStore();
    // Connected: ":ok" asks for the launch pull, which merges and keeps the stream.
    ASSERT_TRUE(waitFor([&] { return s.reconciler().hasPulledSinceLaunch(); }));
    EXPECT_EQ(taskIds(), QStringList{QStringLiteral("T1")});
    EXPECT_EQ(pullQueries(), QStringList{QString()});
    ASSERT_TRUE(stream->isConnected());
    const auto streamRequest = env.backend.requests("GET", "/sync/stream").first();
    EXPECT_EQ(streamRequest.bearerToken(), token);
    EXPECT_EQ(streamRequest.header("x-client"), QByteArray("macos"));

    quietAfterLaunch();
    const quint64 blocks = stream->blocksRead();
    postFromElsewhere(env, token, serverTask(QStringLiteral("T2"), QStringLiteral("2025-03-04T08:30:00.000Z")));
    // The signal arrives; the store waits 0.3 s on its clock before it pulls.
    ASSERT_TRUE(waitFor([&] { return stream->blocksRead() > blocks; }));
    settle();
    EXPECT_EQ(pullCount(), 1);
    env.clock.advance(300ms);
    ASSERT_TRUE(waitFor([&] { return taskIds().contains(QStringLiteral("T2")) && pullCount() == 3; }));
    // Viewing today: today alone, then everything.
    EXPECT_EQ(pullQueries(), (QStringList{QString(), QStringLiteral("from=2025-03-04&to=2025-03-04"), QString()}));
}

TEST_F(ChangeStreamToStore, ABurstOfSignalsGivesOnePullAfterTheLast)
{
    signIn();
    AppStore& s = makeStore();
    ASSERT_TRUE(waitFor([&] { return s.reconciler().hasPulledSinceLaunch(); }));
    quietAfterLaunch();

    const quint64 blocks = stream->blocksRead();
    env.backend.emitStreamEvent();
    ASSERT_TRUE(waitFor([&] { return stream->blocksRead() == blocks + 1; }));
    settle();
    env.clock.advance(200ms);
    env.backend.emitStreamEvent();
    ASSERT_TRUE(waitFor([&] { return stream->blocksRead() == blocks + 2; }));
    settle();
    env.clock.advance(200ms); // the first wait is over, but it was cancelled
    settle();
    EXPECT_EQ(pullCount(), 1);
    env.clock.advance(100ms); // 0.3 s after the second signal
    ASSERT_TRUE(waitFor([&] { return pullCount() == 3; }));
}

TEST_F(ChangeStreamToStore, ALocalChangeDoesNotBounceBackDuringTheSuppressionWindow)
{
    signIn();
    AppStore& s = makeStore();
    ASSERT_TRUE(waitFor([&] { return s.reconciler().hasPulledSinceLaunch(); }));
    quietAfterLaunch();
    int notified = 0;
    stream->subscribe([&] { ++notified; });

    // A local change holds signals back; the outbox's pass over it ends, and the
    // window closes 3 s after that.
    ASSERT_TRUE(s.lifecycle().startTask(QStringLiteral("Write the report")));
    ASSERT_TRUE(waitFor([&] { return !outbox->drain().isDraining(); }));
    env.clock.advance(2s);
    const quint64 blocks = stream->blocksRead();
    env.backend.emitStreamEvent("event: change\ndata: {\"collection\":\"tasks\"}\n\n");
    env.backend.emitStreamEvent("event: change\ndata: {\"collection\":\"timeEntries\"}\n\n");
    ASSERT_TRUE(waitFor([&] { return stream->blocksRead() >= blocks + 2; }));
    settle();
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(pullCount(), 1);

    // What was missed is delivered once, when the window closes.
    env.clock.advance(1s);
    EXPECT_EQ(notified, 1);
    settle();
    env.clock.advance(300ms);
    ASSERT_TRUE(waitFor([&] { return pullCount() == 3; }));
    env.clock.advance(10s);
    settle();
    EXPECT_EQ(notified, 1);

    // A window with no signal in it delivers nothing when it ends.
    s.lifecycle().stopActive(s.activeTask()->id);
    ASSERT_TRUE(waitFor([&] { return !outbox->drain().isDraining(); }));
    EXPECT_TRUE(suppression.isSuppressed());
    env.clock.advance(10s);
    settle();
    EXPECT_FALSE(suppression.isSuppressed());
    EXPECT_EQ(notified, 1);
}

TEST_F(ChangeStreamToStore, A401ToAPullEndsTheSessionAndResetsTheStore)
{
    const QString token = signIn();
    putOnServer(ada, QStringLiteral("tasks"),
                serverTask(QStringLiteral("T1"), QStringLiteral("2025-03-04T08:00:00.000Z")));
    AppStore& s = makeStore();
    ASSERT_TRUE(waitFor([&] { return s.reconciler().hasPulledSinceLaunch(); }));
    ASSERT_EQ(taskIds(), QStringList{"T1"});
    quietAfterLaunch();

    env.backend.script("GET", "/sync/pull", {FakeBackend::Reply::error(401, "expired")});
    s.days().stepDay(-1);
    ASSERT_TRUE(waitFor([&] { return s.tasks().isEmpty(); }));
    EXPECT_FALSE(env.tokens.currentAuthToken());
    EXPECT_FALSE(s.reconciler().hasPulledSinceLaunch());
    EXPECT_EQ(s.days().currentDate(), QStringLiteral("2025-03-04"));
    EXPECT_FALSE(defaults->contains(SettingsKeys::tasks));
    EXPECT_TRUE(stream->manuallyDisconnected());
    EXPECT_FALSE(stream->isOpen());
    EXPECT_EQ(env.posted.mid(0, 2), (QStringList{"pendroSessionExpired", "pendroAuthStateChanged"}));

    // Signed out, nothing reconnects: neither activation nor a wake.
    const qsizetype streams = streamRequests();
    systemEvents.emitDidBecomeActive();
    systemEvents.emitDidWake();
    settle();
    EXPECT_EQ(streamRequests(), streams);
}
