// The fake backend's own routes, which other tests lean on.
#include "net/HttpRequest.h"

#include "support/BackendTestEnv.h"
#include "support/PushBodies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <gtest/gtest.h>

using Reply = FakeBackend::Reply;

namespace {

// Passed to the environment when it is built, so that requests refused on purpose are recorded
// without failing the test by themselves.
FakeBackend::Options refusalsExpected()
{
    FakeBackend::Options options;
    options.failOnViolations = false; // some requests here are malformed on purpose
    return options;
}

// Gives each test its own backend and a signed-in account. The order of the members matters: token
// is initialised by a call on env, so env has to be declared before it.
struct FakeBackendTest : ::testing::Test
{
    BackendTestEnv env{refusalsExpected()};
    QString token = env.signIn();

    // Reads token at the moment of the call, so a test can replace it and have later requests
    // carry the new value. A body of nullopt sends neither content nor a content type, which
    // differs from passing an empty byte array.
    HttpResult send(const QByteArray& method, const QString& path, const std::optional<QByteArray>& body = std::nullopt)
    {
        HttpRequest r;
        r.method = method;
        r.url = *env.ctx.url(path);
        r.setHeader("authorization", "Bearer " + token.toUtf8());
        if (body) {
            r.setHeader("content-type", "application/json");
            r.body = body;
        }
        return finish(sendRequest(env.ctx, r));
    }

    // Opens the change stream and collects what arrives.
    QNetworkReply* openStream(QByteArray& received)
    {
        // This request goes straight to the network manager, because the stream stays open and its
        // bytes are wanted as they arrive. It therefore has to set the TLS configuration and the
        // authorization header itself.
        QNetworkRequest request(*env.ctx.url(QStringLiteral("/sync/stream")));
        request.setSslConfiguration(*env.ctx.tls);
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = env.network.get(request);
        // The lambda keeps a reference to the caller's buffer, so received must outlive the reply
        // or its last readyRead. Using the reply as context object ends the connection when the
        // reply is destroyed.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &received] { received += reply->readAll(); });
        return reply;
    }
};

// The standalone local backend keeps its accounts across runs: a session and the
// records pushed under it are still there after a restart.
TEST_F(FakeBackendTest, AccountsSurviveASaveAndRestore)
{
    ASSERT_EQ(send("POST", "/tasks", PushBodies::text(PushBodies::task(QStringLiteral("T1"), QStringLiteral("Kept"))))
                  ->status,
              200);
    // Set before saving, so the saved state holds more than the session and the one pushed record.
    env.backend.setEarliestDate(QStringLiteral("ada@example.com"), QStringLiteral("2024-01-02"));
    const QJsonObject saved = env.backend.saveAccounts();

    FakeBackend restarted;
    // The state passes through JSON text and back, as it would through a file, so a value that
    // serialisation cannot carry would show up in the checks below.
    restarted.restoreAccounts(QJsonDocument::fromJson(QJsonDocument(saved).toJson()).object());
    EXPECT_TRUE(restarted.isTokenValid(token));
    EXPECT_EQ(restarted.userIdOf(QStringLiteral("ada@example.com")),
              env.backend.userIdOf(QStringLiteral("ada@example.com")));
    const auto task =
        restarted.record(QStringLiteral("ada@example.com"), QStringLiteral("tasks"), QStringLiteral("T1"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->value(QStringLiteral("title")).toString(), QStringLiteral("Kept"));
    // Saving again must give an equal object, which also covers saved values that have no check of
    // their own here.
    EXPECT_EQ(restarted.saveAccounts(), saved);
}

} // namespace

TEST_F(FakeBackendTest, PushesAreKeptAndPulled)
{
    // The slash in the id is deliberate: the later requests address it as "T%2F1", and the backend
    // has to decode that to find the same record.
    ASSERT_EQ(send("POST", "/tasks", PushBodies::text(PushBodies::task(QStringLiteral("T/1"), QStringLiteral("Draft"))))
                  ->status,
              200);
    ASSERT_EQ(send("PATCH", "/tasks/" + pathSegment(u"T/1"),
                   R"({"updatedAt":"2024-03-01T10:00:00.000Z","title":"Final","tagId":null})")
                  ->status,
              200);
    const auto stored =
        env.backend.record(QStringLiteral("ada@example.com"), QStringLiteral("tasks"), QStringLiteral("T/1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(QStringLiteral("title")).toString(), QStringLiteral("Final"));
    // isNull is false for an absent key, whose value is Undefined. This therefore proves that the
    // null from the PATCH was stored, not that the key was dropped.
    EXPECT_TRUE(stored->value(QStringLiteral("tagId")).isNull());

    // A delete leaves the record in place and marks it, so the pull at the end still returns one
    // task, with the status "deleted".
    ASSERT_EQ(send("DELETE", "/tasks/" + pathSegment(u"T/1"))->status, 200);
    // Unknown ids are answered with 404 for deletes and patches alike, and a body that lacks its
    // id with 400.
    EXPECT_EQ(send("DELETE", "/tags/P-none")->status, 404);
    EXPECT_EQ(
        send("PATCH", "/time-entries/E-none", R"({"endedAt":"2024-03-01T10:00:00.000Z","durationMs":1000})")->status,
        404);
    EXPECT_EQ(send("POST", "/switch-logs", R"({"no":"id"})")->status, 400);

    const HttpResult pulled = send("GET", "/sync/pull");
    const QJsonArray tasks = QJsonDocument::fromJson(pulled->body).object().value(QStringLiteral("tasks")).toArray();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].toObject().value(QStringLiteral("status")).toString(), QStringLiteral("deleted"));
}

TEST_F(FakeBackendTest, APullWithoutAValidTokenIsRefused)
{
    // Replaces the token from the fixture's sign-in, so the account exists and the refusal rests
    // on the token alone.
    token = QStringLiteral("made-up");
    EXPECT_EQ(send("GET", "/sync/pull")->status, 401);
    EXPECT_EQ(send("POST", "/tasks", PushBodies::text(PushBodies::task(QStringLiteral("T1"), QStringLiteral("Mine"))))
                  ->status,
              401);
}

TEST_F(FakeBackendTest, TheChangeStreamGreetsRelaysAndEchoes)
{
    QByteArray received;
    QNetworkReply* stream = openStream(received);
    // Waiting for the greeting makes sure that the response headers have arrived before they are
    // read, and that the backend has registered the stream before an event is emitted.
    ASSERT_TRUE(processEventsUntil([&] { return received.contains(":ok\n\n"); }));
    EXPECT_EQ(stream->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(stream->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(u"text/event-stream"));
    EXPECT_EQ(env.backend.openStreams(), 1);

    env.backend.emitStreamEvent("event: change\ndata: {\"n\":1}\n\n");
    ASSERT_TRUE(processEventsUntil([&] { return received.contains("data: {\"n\":1}\n\n"); }));

    // The POST travels as a separate request with the same token; its echo is looked for in the
    // bytes of the stream opened earlier.
    ASSERT_EQ(
        send("POST", "/tags", PushBodies::text(PushBodies::tag(QStringLiteral("P1"), QStringLiteral("Work"))))->status,
        200); // echoed to the pusher's streams
    ASSERT_TRUE(processEventsUntil([&] { return received.contains("\"collection\":\"tags\""); }));

    // Closing from the server's side is an orderly end of the response, so the client sees a
    // finished reply without an error.
    env.backend.closeStreams();
    ASSERT_TRUE(processEventsUntil([&] { return stream->isFinished(); }));
    EXPECT_EQ(stream->error(), QNetworkReply::NoError);
    // The two sides learn of the end separately, so the backend's count is waited for even though
    // the reply has finished.
    ASSERT_TRUE(processEventsUntil([&] { return env.backend.openStreams() == 0; }));
    stream->deleteLater();
}

TEST_F(FakeBackendTest, AStreamTheClientAbortsIsForgotten)
{
    QByteArray received;
    QNetworkReply* stream = openStream(received);
    // The stream has to be known to the backend before the abort. Otherwise a count of zero could
    // simply mean that it had not been opened yet.
    ASSERT_TRUE(env.backend.waitForStreams(1));
    ASSERT_TRUE(processEventsUntil([&] { return received.contains(":ok"); }));
    stream->abort();
    stream->deleteLater();
    EXPECT_TRUE(processEventsUntil([&] { return env.backend.openStreams() == 0; }));
}

TEST_F(FakeBackendTest, ScriptsComeFirstThenRespondersThenTheRoute)
{
    // Returning an empty optional passes the request on to the built-in route, so this responder
    // handles just the requests with a query.
    env.backend.addResponder("GET", QStringLiteral("/sync/pull"), [](const FakeBackend::Request& r) {
        return r.query.isEmpty() ? std::optional<Reply>() : std::optional<Reply>(Reply::error(418, "ranged"));
    });
    env.backend.script("GET", QStringLiteral("/sync/pull"), {Reply::error(409, "scripted")});
    // The first request uses up the single scripted reply, 409. The second has a query and gets
    // 418 from the responder; the third has none, so the responder declines and the route answers
    // 200.
    EXPECT_EQ(send("GET", "/sync/pull?from=2024-03-01&to=2024-03-02")->status, 409);
    EXPECT_EQ(send("GET", "/sync/pull?from=2024-03-01&to=2024-03-02")->status, 418);
    EXPECT_EQ(send("GET", "/sync/pull")->status, 200);
}

TEST_F(FakeBackendTest, VoiceParseAnswersWithAnIntent)
{
    // The spoken "email" has to find the task titled "Email" despite the different capital, and
    // the answer names it by its id, t1.
    const HttpResult r = send("POST", "/voice/parse",
                              R"({"transcript":"switch to email","tasks":[{"id":"t1","title":"Email","position":1,)"
                              R"("isActive":false,"status":"open"}],"dictionary":""})");
    ASSERT_EQ(r->status, 200);
    const QJsonObject intent = QJsonDocument::fromJson(r->body).object();
    EXPECT_EQ(intent.value(QStringLiteral("action")).toString(), QStringLiteral("switch"));
    EXPECT_EQ(intent.value(QStringLiteral("taskId")).toString(), QStringLiteral("t1"));
}

// What the backend reads is what the wire forms say: a request that breaks them
// is refused with its reason and counted, whatever a script would have answered.
TEST_F(FakeBackendTest, ARequestThatBreaksWhatTheBackendReadsIsRefusedAndCounted)
{
    const QJsonObject task = PushBodies::task(QStringLiteral("T1"), QStringLiteral("Draft"));
    // Builds a variant of the valid task with one key changed. Undefined serves as the marker for
    // removing the key, since a JSON null is a legitimate value to insert; task itself is left as
    // it is.
    const auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject changed = task;
        if (value.isUndefined())
            changed.remove(key);
        else
            changed.insert(key, value);
        return QJsonDocument(changed).toJson(QJsonDocument::Compact);
    };
    // Left open after the last comma on purpose: the two analytics cases append their own
    // identifier key and the closing brackets.
    const QByteArray event =
        R"({"id":"6F1C2B8E-0D4A-4E55-9B1F-3A2C7D9E0F11","ts":"2025-03-03T08:59:58Z",)"
        R"("platform":"macos","event":"app_open","sessionId":"A4D0F2C9-7B6E-4C1A-9F8E-2D3C4B5A6978",)";
    struct Case
    {
        QByteArray method;
        QString path;
        std::optional<QByteArray> body;
        QString reason; // empty: accepted
    };
    // Absent and null are different things here: a task without tagId is refused, while a null
    // completedAt is accepted. Several faults in one body are joined with "; " in a single reason,
    // as the first analytics case shows.
    const QList<Case> cases = {
        {"POST", "/tasks", with("tagId", QJsonValue::Undefined), R"(body: the required key "tagId" is missing)"},
        {"POST", "/tasks", with("colour", 3), R"(body: unknown key "colour")"},
        {"POST", "/tasks", with("sortOrder", QStringLiteral("3")), R"(body.sortOrder: "3" is not integer)"},
        {"POST", "/tasks", with("completedAt", QJsonValue::Null), {}},
        {"DELETE", "/tasks/T1", "{}", "body: 2 bytes where none belong"},
        {"PATCH", "/time-entries/E1", R"({"endedAt":null,"durationMs":null})", {}},
        {"PATCH", "/time-entries/E1", R"({"endedAt":"2025-03-03T09:30:00.000Z","durationMs":1800000})", {}},
        {"GET", "/sync/pull?from=2024-03-01", std::nullopt, R"(query: the required key "to" is missing)"},
        {"POST", "/analytics/ingest",
         R"({"events":[)" + event + R"("pendro.analytics.anonId":"0E8B7C51-2F3A-4B6C-8D9E-1A2B3C4D5E6F"}]})",
         R"(body.events[0]: the required key "anonId" is missing; body.events[0]: unknown key "pendro.analytics.anonId")"},
        {"POST",
         "/analytics/ingest",
         R"({"events":[)" + event + R"("anonId":"0E8B7C51-2F3A-4B6C-8D9E-1A2B3C4D5E6F"}]})",
         {}},
    };
    // One 200 per case is more than enough, as refused requests are not answered from it. It also
    // lets the accepted patches of E1 succeed, although no such entry was pushed.
    env.backend.script("*", QStringLiteral(".*"), QList<Reply>(cases.size(), Reply::json(200)));
    QStringList refused;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + c.body.value_or(QByteArray()).toStdString());
        const HttpResult r = send(c.method, c.path, c.body);
        ASSERT_TRUE(r);
        if (c.reason.isEmpty()) {
            EXPECT_EQ(r->status, 200);
            continue;
        }
        // The query is cut from the path, so the pull case expects: GET /sync/pull: query: the
        // required key "to" is missing. The three-argument arg fills the markers in one pass, so a
        // percent sign in a later argument is not taken for a marker.
        const QString reason =
            QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(c.method), c.path.section(u'?', 0, 0), c.reason);
        EXPECT_EQ(r->status, 400);
        EXPECT_EQ(QJsonDocument::fromJson(r->body).object().value(QStringLiteral("error")).toString(), reason);
        refused << reason;
    }
    // Compares order as well as content: the six refusals must be recorded once each, and the four
    // accepted requests must add nothing.
    EXPECT_EQ(env.backend.violations(), refused);
}
