/*
 * Drives the voice parse request against a fake backend and checks both what is sent and how each
 * kind of answer is turned into an intent or an error. A test signs in when it needs a token,
 * scripts a reply, and lets the fixture's parse helper wait for the result. The service borrows
 * the backend context and the dictionary through pointers, so a test can alter either and the next
 * call sees it. Time comes from the environment's clock, which lets the timeout be tested without
 * waiting. Tokens passed to the unauthorized handler are recorded for comparison.
 */
#include "voice/parse/VoiceParseService.h"

#include "platform/SqliteUserDefaults.h"
#include "store/DictionaryManager.h"
#include "support/BackendTestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Reply = FakeBackend::Reply;
using Kind = BackendError::Kind;

namespace {

class VoiceParseServiceTest : public ::testing::Test
{
protected:
    // The settings store has to exist first, because the dictionary is given a plain pointer to
    // it.
    void SetUp() override
    {
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        DictionaryManager::Dependencies dd;
        dd.defaults = defaults.get();
        dd.clock = &env.clock;
        dictionary = std::make_unique<DictionaryManager>(dd);
    }

    // Each call builds a new service over the same dependencies. Used as a temporary, it is gone
    // once the statement ends, so a request still running must not depend on it.
    VoiceParseService service()
    {
        VoiceParseService::Dependencies deps;
        deps.backend = &env.ctx;
        deps.dictionary = dictionary.get();
        // The handler only records the token and doesn't sign out, so a test can provoke it
        // several times in one session.
        deps.handleUnauthorized = [this](const QString& token) { expiredWith.append(token); };
        return VoiceParseService(deps);
    }

    VoiceParseService::Result parse(const QString& transcript = QStringLiteral("switch to email"))
    {
        return finish(service().parse(transcript, tasks));
    }

    void answer(const Reply& reply) { env.backend.script("POST", QStringLiteral("/voice/parse"), {reply}); }

    // Members are destroyed in reverse order, so the dictionary goes before the settings it points
    // to, and the settings database before the directory holding its file.
    QTemporaryDir dir;
    BackendTestEnv env;
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<DictionaryManager> dictionary;
    QStringList expiredWith;
    // The first task is inactive and the second active, so both values of the flag can be seen in
    // the request body.
    QList<VoiceParseService::TaskRef> tasks = {
        {QStringLiteral("t1"), QStringLiteral("Email"), 1, false, QStringLiteral("active")},
        {QStringLiteral("t2"), QStringLiteral("Auth flow"), 2, true, QStringLiteral("active")},
    };
};

TEST_F(VoiceParseServiceTest, SendsTheTranscriptTasksAndDictionaryWithTheToken)
{
    const QString token = env.signIn();
    dictionary->addEntry(QStringLiteral("Kubernetes"), QStringLiteral("k8s"));
    dictionary->addProjectEntry(QStringLiteral("P1"), QStringLiteral("Postgres"), QString());
    // The project entry belongs to P1, so that tag is made active before the request is sent.
    dictionary->setActiveTagId(QStringLiteral("P1"));

    const auto result = parse(QStringLiteral("  Switch to Email  "));
    ASSERT_TRUE(result.ok()) << VoiceParseService::errorDescription(result.error()).toStdString();

    const auto sent = env.backend.requests("POST", "/voice/parse");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(sent[0].header("x-client"), "macos");
    const QJsonObject body = sent[0].json();
    // The transcript travels as it was given, outer blanks included.
    EXPECT_EQ(body.value(QStringLiteral("transcript")).toString(), QStringLiteral("  Switch to Email  "));
    // Entries are joined by a semicolon, general ones before those of the project. An entry
    // without a second part is sent without an equals sign.
    EXPECT_EQ(body.value(QStringLiteral("dictionary")).toString(), QStringLiteral("Kubernetes=k8s; Postgres"));
    const QJsonArray sentTasks = body.value(QStringLiteral("tasks")).toArray();
    ASSERT_EQ(sentTasks.size(), 2);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(sentTasks[1].toObject(), (QJsonObject{{QStringLiteral("id"), QStringLiteral("t2")},
                                                    {QStringLiteral("title"), QStringLiteral("Auth flow")},
                                                    {QStringLiteral("position"), 2},
                                                    {QStringLiteral("isActive"), true},
                                                    {QStringLiteral("status"), QStringLiteral("active")}}));
    // The fake backend's own parser found the task.
    EXPECT_EQ(result.value(), (VoiceParseService::VoiceIntent{VoiceAction::Switch, QStringLiteral("t1"),
                                                              QStringLiteral("email"), std::nullopt}));
}

// Each case fills either the intent or the error, and the loop uses the presence of the intent to
// decide what to check.
struct AnswerCase
{
    const char* name;
    QByteArray body;
    std::optional<VoiceParseService::VoiceIntent> intent;
    std::optional<Kind> error;
};

TEST_F(VoiceParseServiceTest, ReadsTheAnswer)
{
    env.signIn();
    using VI = VoiceParseService::VoiceIntent;
    // Only the action is required, and it must be a string. An unknown action reads as None
    // instead of failing. A task id that is null or of another type becomes empty, and an unusable
    // task becomes empty text. A valid JSON array is a decoding error, while "OK" and an empty
    // body are not JSON at all.
    const AnswerCase cases[] = {
        {"full",
         R"({"action":"switch","task":"Email","taskId":"t1"})",
         VI{VoiceAction::Switch, QStringLiteral("t1"), "Email", std::nullopt},
         {}},
        {"unknown action", R"({"action":"pause"})", VI{VoiceAction::None, std::nullopt, "", std::nullopt}, {}},
        {"null task id",
         R"({"action":"start","taskId":null,"task":"Gym"})",
         VI{VoiceAction::Start, std::nullopt, "Gym", std::nullopt},
         {}},
        {"odd member types",
         R"({"action":"done","taskId":5,"task":7,"reason":"finished it","x":1})",
         VI{VoiceAction::Done, std::nullopt, "", QStringLiteral("finished it")},
         {}},
        {"no action", R"({"task":"Email"})", {}, Kind::Decoding},
        {"action not a string", R"({"action":3})", {}, Kind::Decoding},
        {"not an object", R"(["switch"])", {}, Kind::Decoding},
        {"not JSON", "OK", {}, Kind::NotJson},
        {"empty", "", {}, Kind::NotJson},
    };
    for (const auto& c : cases) {
        // The reply is scripted anew for each case, just before the request that uses it up.
        answer(Reply::json(200, c.body));
        const auto result = parse();
        ASSERT_EQ(result.ok(), c.intent.has_value()) << c.name;
        if (c.intent) {
            EXPECT_EQ(result.value(), *c.intent) << c.name;
        } else {
            EXPECT_EQ(result.error().kind, *c.error) << c.name;
            if (*c.error == Kind::Decoding) {
                // The user-facing text is the same for each decoding failure and doesn't tell
                // which member was wrong.
                EXPECT_EQ(VoiceParseService::errorDescription(result.error()),
                          QStringLiteral("Parse error: Invalid response structure"));
            }
        }
    }
    EXPECT_TRUE(expiredWith.isEmpty());
}

struct StatusCase
{
    const char* name;
    Reply reply;
    int status;
    QString message;
};

TEST_F(VoiceParseServiceTest, TurnsOtherStatusesIntoErrors)
{
    env.signIn();
    // At 300 characters this is past the limit of 200, so the expected message is its first 200.
    const QString longMessage(300, QLatin1Char('x'));
    // A status of 200 is the sole success tried here: 201 and 204 are failures even though they
    // lie in the 2xx range, and a valid body doesn't help. The message comes from the error member
    // when that is a string, otherwise it is "request failed".
    const StatusCase cases[] = {
        {"server message", Reply::error(500, QStringLiteral("model overloaded")), 500,
         QStringLiteral("model overloaded")},
        {"html",
         {Reply::Kind::Respond, 500, "<html>oops</html>", "text/html", {}},
         500,
         QStringLiteral("request failed")},
        {"long message", Reply::error(503, longMessage), 503, longMessage.left(200)},
        {"no content", Reply::empty(204), 204, QStringLiteral("request failed")},
        {"created", Reply::json(201, R"({"action":"start"})"), 201, QStringLiteral("request failed")},
        {"error not a string", Reply::json(400, R"({"error":{"code":1}})"), 400, QStringLiteral("request failed")},
        {"rate limited", Reply::error(429, QStringLiteral("slow down")), 429, QStringLiteral("slow down")},
    };
    for (const auto& c : cases) {
        answer(c.reply);
        const auto result = parse();
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind, Kind::Status) << c.name;
        EXPECT_EQ(result.error().status, c.status) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
    }
    // One request each: nothing is retried.
    EXPECT_EQ(env.backend.requests("POST", "/voice/parse").size(), qsizetype(std::size(cases)));
    // Other failures, including 400 and 429, must not end the session.
    EXPECT_TRUE(expiredWith.isEmpty());
    EXPECT_EQ(VoiceParseService::errorDescription(BackendError::failed(500, QStringLiteral("model overloaded"))),
              QStringLiteral("Voice parse failed (500): model overloaded"));
}

TEST_F(VoiceParseServiceTest, AnUnauthorizedAnswerRunsTheSessionExpiryWithTheSentToken)
{
    const QString token = env.signIn();
    answer(Reply::error(401, QStringLiteral("token expired")));
    auto result = parse();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().status, 401);
    EXPECT_EQ(result.error().message, QStringLiteral("token expired"));
    // The handler receives the token that was sent with the request, which lets it tell an old
    // session's refusal from one that concerns the current token.
    EXPECT_EQ(expiredWith, QStringList{token});

    answer(Reply::empty(401));
    result = parse();
    EXPECT_EQ(result.error().message, QStringLiteral("request failed"));
    // An empty body changes the message but not the expiry, so the same token is recorded a second
    // time.
    EXPECT_EQ(expiredWith, QStringList({token, token}));
}

TEST_F(VoiceParseServiceTest, SendsNothingWithoutAToken)
{
    const auto result = parse();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Status);
    // The missing token is reported as a 401 made up locally, in the same form as a server's
    // answer.
    EXPECT_EQ(VoiceParseService::errorDescription(result.error()),
              QStringLiteral("Voice parse failed (401): not signed in"));
    EXPECT_EQ(env.backend.requestCount(), 0);
    // There was no token to expire, so this local 401 must not reach the handler.
    EXPECT_TRUE(expiredWith.isEmpty());
}

TEST_F(VoiceParseServiceTest, NeverSendsTheTokenOutsideHttps)
{
    FakeBackend::Options options;
    options.plainHttp = true;
    FakeBackend plain(options);
    env.signIn();
    // An empty base and another scheme are refused like plain HTTP, so the check accepts https
    // instead of merely rejecting http.
    for (const QString& base : {plain.baseUrl(), QString(), QStringLiteral("ftp://127.0.0.1:%1").arg(plain.port())}) {
        env.ctx.baseUrl = base;
        const auto result = parse();
        ASSERT_FALSE(result.ok()) << base.toStdString();
        // Status 0 means that no server answered.
        EXPECT_EQ(result.error().status, 0);
        EXPECT_EQ(result.error().message, QStringLiteral("refusing to send token over plain HTTP"))
            << base.toStdString();
    }
    // Both backends are counted, which shows that the refusal comes before any request and that
    // nothing falls back to the usual address.
    EXPECT_EQ(plain.requestCount(), 0);
    EXPECT_EQ(env.backend.requestCount(), 0);
}

TEST_F(VoiceParseServiceTest, RefusesABaseUrlThatFormsNoUrl)
{
    env.signIn();
    // The scheme is https, so the token check is not what stops this one: the blank in the host
    // makes the URL invalid.
    env.ctx.baseUrl = QStringLiteral("https://exa mple.com");
    const auto result = parse();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().status, 0);
    EXPECT_EQ(result.error().message, QStringLiteral("Invalid backend URL"));
    EXPECT_EQ(env.backend.requestCount(), 0);
}

TEST_F(VoiceParseServiceTest, PassesTransportFailuresOn)
{
    env.signIn();
    // Qt itself sends again once over a fresh connection when one is cut.
    env.backend.script("POST", QStringLiteral("/voice/parse"), QList<Reply>(4, Reply::drop()));
    auto result = parse();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Transport);
    // The outer kind says that no usable answer came, and the inner one says why. A timeout shares
    // the outer kind but has its own inner one.
    EXPECT_EQ(result.error().transport.kind, RequestError::Kind::Transport);
    EXPECT_FALSE(VoiceParseService::errorDescription(result.error()).isEmpty());
}

TEST_F(VoiceParseServiceTest, GivesUpAfterFifteenSecondsOfSilence)
{
    env.signIn();
    answer(Reply::stall());
    auto task = service().parse(QStringLiteral("switch to email"), tasks);
    // The request must have reached the backend before the clock moves, otherwise the advance
    // could pass before the timeout is running.
    ASSERT_TRUE(env.backend.waitForStalls(1));
    // Stopping one millisecond short of 15,000 pins the limit from below, and the next advance
    // pins it from above.
    env.clock.advance(14999ms);
    EXPECT_FALSE(task.isReady());
    env.clock.advance(1ms);
    const auto result = finish(task);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Transport);
    EXPECT_EQ(result.error().transport.kind, RequestError::Kind::TimedOut);
    // The held reply is let go so that the fake backend is not left with an open request.
    env.backend.releaseStalls();
    EXPECT_EQ(env.backend.requests("POST", "/voice/parse").size(), 1);
}

TEST_F(VoiceParseServiceTest, CallsMayOverlap)
{
    env.signIn();
    // Replies are handed out in order: the first request is held and the second is answered at
    // once.
    env.backend.script("POST", QStringLiteral("/voice/parse"),
                       {Reply::stall(200, R"({"action":"stop"})"), Reply::json(200, R"({"action":"done"})")});
    auto first = service().parse(QStringLiteral("stop"), tasks);
    // Without this wait the second request could arrive first and take the stalled reply, and
    // finishing it below would then hang.
    ASSERT_TRUE(env.backend.waitForStalls(1));
    const auto second = finish(service().parse(QStringLiteral("done"), tasks));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->action, VoiceAction::Done);
    env.backend.releaseStalls();
    // The first call ends after the second, yet still gets its own answer.
    const auto firstResult = finish(first);
    ASSERT_TRUE(firstResult.ok());
    EXPECT_EQ(firstResult->action, VoiceAction::Stop);
}

} // namespace
