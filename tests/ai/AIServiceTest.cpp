/*
 * Runs AIService against a fake backend with a clock the test moves by hand, and checks what is
 * sent, how failures are reported and retried, and how answers are decoded. The fixture puts
 * recordingSend in the context's send slot; it logs a request and passes it on, so a test can
 * compare what the service sent with what the backend received. A call that fails in a way worth
 * retrying waits on the test clock: such tests start the call, wait for the back-off, advance the
 * clock and then finish the call. The decoding test needs none of this and calls the static
 * readers directly.
 */
#include "backend/AIService.h"

#include "support/BackendTestEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Reply = FakeBackend::Reply;
using Kind = BackendError::Kind;

namespace {

// Every request handed to the context's one way to the wire, in order.
QList<HttpRequest>& sentRequests()
{
    // Shared by the whole program, because recordingSend is a plain function and has no fixture to
    // store into. The fixture's constructor empties it.
    static QList<HttpRequest> sent;
    return sent;
}

// An ordinary function that returns the task of sendRequest, not a coroutine itself, so the
// request is logged at the moment of the call. The log has to take its copy before the request is
// moved on.
QCoro::Task<HttpResult> recordingSend(const BackendContext& ctx, HttpRequest request, CancelToken cancel)
{
    sentRequests().append(request);
    return sendRequest(ctx, std::move(request), std::move(cancel));
}

struct AIFixture
{
    explicit AIFixture(FakeBackend::Options options = {}) : env(std::move(options))
    {
        // Without this the counts and indexes below would include requests of earlier tests or
        // earlier rounds of a loop.
        sentRequests().clear();
        env.ctx.send = &recordingSend;
    }

    // Declared first because ai is built with its address: members are created in this order and
    // destroyed in reverse, so the context and the list of tokens outlive the service that refers
    // to them.
    BackendTestEnv env;
    QStringList unauthorized; // tokens handed to the session-expiry step
    // The callback captures this fixture's address, so a fixture must stay where it was built. It
    // just notes the token and leaves the stored session alone.
    AIService ai{AIService::Dependencies{&env.ctx, [this](const QString& token) { unauthorized << token; }}};
};

// Keeps the order and any duplicates, so comparing the list also catches a header that was added,
// repeated or moved.
QList<QByteArray> headerNames(const HttpRequest& request)
{
    QList<QByteArray> names;
    for (const auto& [name, value] : request.headers)
        names << name;
    return names;
}

// Names are compared byte for byte, case included, and the first match wins. A missing header
// gives an empty array, which differs from the "0" expected for UTC.
QByteArray headerValue(const HttpRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers)
        if (key == name)
            return value;
    return {};
}

// The "extra" member is there to be ignored: the decoded summary is compared without it.
const QByteArray summaryBody =
    R"({"narrative":"A good day.","stats":{"totalMs":5400000,"taskCount":3,"focusBlocks":1,"topProject":"Pendro"},"extra":1})";

} // namespace

// Each call as it goes on the wire: method, path, query, headers in order, body.
TEST(AIServiceTest, EachCallSendsItsMethodPathQueryHeadersAndBody)
{
    AIFixture f;
    const QString token = f.env.signIn();
    f.env.clock.setTimeZone(QTimeZone("Europe/Berlin"));
    f.env.backend.script("GET", u"/ai/summary/daily"_s, {Reply::json(200, summaryBody)});
    f.env.backend.script("GET", u"/ai/reports/narrative"_s, {Reply::json(200, QByteArray(R"({"narrative":"Busy."})"))});
    f.env.backend.script(
        "POST", u"/ai/query"_s,
        {Reply::json(200, QByteArray(R"({"answer":"Six hours.","citations":[{"taskId":"T1","timeMs":60000}]})"))});

    const auto summary = finish(f.ai.dailySummary(u"2024-03-05"_s));
    ASSERT_TRUE(summary) << AIService::errorDescription(summary.error()).toStdString();
    EXPECT_EQ(summary.value(), (AIService::DailySummary{u"A good day."_s, {5400000, 3, 1, u"Pendro"_s}}));
    const auto narrative = finish(f.ai.narrative(u"2024-03-01"_s, u"2024-03-31"_s));
    ASSERT_TRUE(narrative);
    EXPECT_EQ(narrative.value(), u"Busy."_s);
    // The spaces at both ends and the quotes are deliberate input: the body checked below still
    // has the spaces, and the quotes are escaped as JSON requires.
    const auto answer = finish(f.ai.query(u"  How long on \"Pendro\"? "_s));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value(),
              (AIService::QueryAnswer{u"Six hours."_s, QList<AIService::QueryAnswer::Citation>{{u"T1"_s, 60000}}}));

    const QList<FakeBackend::Request> got = f.env.backend.requests();
    ASSERT_EQ(got.size(), 3);
    struct Expect
    {
        QByteArray method, path, query, body;
    };
    const Expect expected[] = {
        {"GET", "/ai/summary/daily", "date=2024-03-05", ""},
        {"GET", "/ai/reports/narrative", "from=2024-03-01&to=2024-03-31", ""},
        {"POST", "/ai/query", "", R"({"question":"  How long on \"Pendro\"? "})"},
    };
    // Each call was finished before the next began, so index i means the same call in the
    // backend's list, in the send log and in the table.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].path.toStdString());
        EXPECT_EQ(got[i].method, expected[i].method);
        EXPECT_EQ(got[i].path, expected[i].path);
        EXPECT_EQ(got[i].query, expected[i].query);
        // A call without a query must not leave a bare "?" at the end of its target.
        EXPECT_EQ(got[i].target.contains('?'), !expected[i].query.isEmpty());
        EXPECT_EQ(got[i].body, expected[i].body);
        EXPECT_EQ(got[i].header("content-type"), "application/json");
        EXPECT_EQ(got[i].header("x-client"), "macos");
        // The zone's name comes from the test clock, so the result does not depend on the machine
        // that runs the test.
        EXPECT_EQ(got[i].header("X-TZ"), "Europe/Berlin");
        EXPECT_EQ(got[i].bearerToken(), token);
        // the order in which they were set
        ASSERT_EQ(sentRequests().size(), 3);
        EXPECT_EQ(headerNames(sentRequests()[i]),
                  (QList<QByteArray>{"content-type", "x-client", "X-TZ-Offset", "X-TZ", "authorization"}));
        // The time limit is part of the request handed to send and never reaches the backend, so
        // it can be read only from the send log.
        EXPECT_EQ(sentRequests()[i].timeout, 20s);
    }
}

// "X-TZ-Offset" is the minutes to add to local time to reach UTC, taken at the
// start of the requested day (summary), of the first day (narrative) or now
// (question): east and west of UTC and across a change of offset.
TEST(AIServiceTest, TheOffsetHeaderIsTakenAtTheDayEachCallNames)
{
    // The sign is the reverse of the usual UTC offset. Berlin in July is two hours ahead of UTC,
    // so local time needs -120 minutes; New York in July is four hours behind and needs 240, in
    // January 300.
    struct Case
    {
        const char* zone;
        const char* now;
        const char* day;
        QByteArray summaryOffset, narrativeOffset, queryOffset;
    };
    // In the 2024-03-31 row Berlin goes to summer time at 02:00 local time. Midnight is still one
    // hour ahead of UTC, so the day counts as -60, although -120 holds for most of it.
    const Case cases[] = {
        // winter now, a summer day asked for: that day's offset, the question's is now's
        {"Europe/Berlin", "2024-01-15T10:00:00Z", "2024-07-01", "-120", "-120", "-60"},
        {"America/New_York", "2024-01-15T15:00:00Z", "2024-07-01", "240", "240", "300"},
        {"America/New_York", "2024-07-15T15:00:00Z", "2024-01-02", "300", "300", "240"},
        // the day of the change itself starts before it
        {"Europe/Berlin", "2024-03-01T10:00:00Z", "2024-03-31", "-60", "-60", "-60"},
        {"Asia/Kolkata", "2024-03-01T10:00:00Z", "2024-03-31", "-330", "-330", "-330"},
        {"UTC", "2024-03-01T10:00:00Z", "2024-03-31", "0", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day);
        AIFixture f;
        f.env.signIn();
        f.env.clock.setTimeZone(QTimeZone(c.zone));
        // The question names no day, so its offset comes from this moment; the other two must not
        // be affected by it.
        f.env.clock.setNow(QDateTime::fromString(QString::fromLatin1(c.now), Qt::ISODate));
        const QString day = QString::fromLatin1(c.day);
        // No answers are scripted and the results are dropped, since just the headers matter here.
        // Finishing each call before the next keeps the log in the order of the indexes below.
        finish(f.ai.dailySummary(day));
        // The last day lies in winter, so an offset wrongly taken there would show: the first
        // Berlin row would give -60 instead of -120.
        finish(f.ai.narrative(day, u"2024-12-31"_s));
        finish(f.ai.query(u"How long?"_s));
        ASSERT_EQ(sentRequests().size(), 3);
        EXPECT_EQ(headerValue(sentRequests()[0], "X-TZ-Offset"), c.summaryOffset);
        EXPECT_EQ(headerValue(sentRequests()[1], "X-TZ-Offset"), c.narrativeOffset);
        EXPECT_EQ(headerValue(sentRequests()[2], "X-TZ-Offset"), c.queryOffset);
        EXPECT_EQ(headerValue(sentRequests()[2], "X-TZ"), QByteArray(c.zone));
    }
}

// Nothing leaves the machine without a token or over plain HTTP.
TEST(AIServiceTest, NothingIsSentWithoutATokenOrOverPlainHttp)
{
    {
        SCOPED_TRACE("no token");
        AIFixture f;
        // A missing token ends the call without a back-off, so it can be finished directly, with
        // no move of the clock.
        const auto result = finish(f.ai.query(u"How long?"_s));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::NoAuth);
        EXPECT_EQ(AIService::errorDescription(result.error()), u"Sign in required"_s);
        EXPECT_TRUE(sentRequests().isEmpty());
    }
    {
        SCOPED_TRACE("an empty token");
        AIFixture f;
        f.env.storeToken(QString());
        EXPECT_EQ(finish(f.ai.dailySummary(u"2024-03-05"_s)).error().kind, Kind::NoAuth);
        EXPECT_TRUE(sentRequests().isEmpty());
    }
    // An empty base URL is refused in the same way as an http one, not as a bad URL.
    for (const bool emptyBase : {false, true}) {
        SCOPED_TRACE(emptyBase ? "no base URL" : "an http base URL");
        FakeBackend::Options plain;
        plain.plainHttp = true;
        AIFixture f(plain);
        f.env.signIn();
        if (emptyBase)
            f.env.ctx.baseUrl.clear();
        // The call is held in a variable because it stops in its back-off until the clock moves;
        // finishing it here would wait for a step that comes later.
        auto call = f.ai.narrative(u"2024-03-01"_s, u"2024-03-31"_s);
        // refused like a failed attempt: one back-off, then the second refusal
        ASSERT_TRUE(f.env.waitForBackoffs(1));
        f.env.clock.advance(500ms);
        const auto result = finish(call);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::InsecureTransport);
        EXPECT_EQ(AIService::errorDescription(result.error()), u"Refusing to send token over plain HTTP"_s);
        EXPECT_EQ(f.env.backend.requestCount(), 0);
        // The refusal happens before the context's send is reached, so even the log stays empty.
        EXPECT_TRUE(sentRequests().isEmpty());
        // One request for jitter means one back-off, so there were two attempts and no third.
        EXPECT_EQ(f.env.jitterAsked.size(), 1);
    }
    {
        SCOPED_TRACE("no base URL and no token");
        AIFixture f;
        f.env.ctx.baseUrl.clear();
        // With both missing, the token decides: NoAuth comes back at once, not the transport error
        // with its back-off.
        EXPECT_EQ(finish(f.ai.query(u"How long?"_s)).error().kind, Kind::NoAuth);
    }
    {
        SCOPED_TRACE("no URL at all, also without a token");
        AIFixture f;
        // The bracket of the IPv6 address is never closed, so no URL can be made from this. Nobody
        // is signed in here, yet the error is BadUrl: the order is URL, then token, then
        // transport.
        f.env.ctx.baseUrl = u"https://[::1"_s;
        const auto result = finish(f.ai.query(u"How long?"_s));
        EXPECT_EQ(result.error().kind, Kind::BadUrl);
        EXPECT_EQ(AIService::errorDescription(result.error()), u"Invalid backend URL"_s);
    }
}

// A base URL ending in "/" keeps the path as it stands.
TEST(AIServiceTest, ThePathIsAppendedUnchanged)
{
    AIFixture f;
    f.env.signIn();
    // The path already begins with a slash, so the two together give "//ai/query"; neither is
    // removed or merged.
    f.env.ctx.baseUrl += u'/';
    // The result is ignored, because the request is logged before any answer exists.
    finish(f.ai.query(u"How long?"_s));
    ASSERT_EQ(sentRequests().size(), 1);
    EXPECT_EQ(sentRequests()[0].url.path(), u"//ai/query"_s);
}

// Every answer but a 200 fails with what the server said, at most 200 characters of it.
TEST(AIServiceTest, FailedAnswersCarryTheirStatusAndMessage)
{
    // Longer than the limit of 200 characters, so the expected message is the first 200 of these
    // 250.
    const QString longMessage(250, u'x');
    // One row per failing answer. Decoding errors carry status 0, since the HTTP exchange itself
    // went well. An empty message in a row that is not of kind Status means the wording is not
    // compared.
    struct Case
    {
        const char* name;
        QList<Reply> replies;
        Kind kind;
        int status;
        QString message;
    };
    // "request failed" stands in whenever the body has no text under "error": an object there, an
    // empty body, HTML, or even the valid summary sent with a 201. A 503 that repeats ends as
    // Transport, not Status, but keeps its number.
    const QList<Case> cases = {
        {"an error text", {Reply::error(404, u"No such day"_s)}, Kind::Status, 404, u"No such day"_s},
        {"a long error text", {Reply::error(400, longMessage)}, Kind::Status, 400, longMessage.left(200)},
        {"an error object",
         {Reply::json(400, QByteArray(R"({"error":{"code":1}})"))},
         Kind::Status,
         400,
         u"request failed"_s},
        {"an empty body", {Reply::empty(403)}, Kind::Status, 403, u"request failed"_s},
        {"an HTML page",
         {Reply{Reply::Kind::Respond, 422, "<html>oops</html>", "text/html", {}}},
         Kind::Status,
         422,
         u"request failed"_s},
        {"204", {Reply::empty(204)}, Kind::Status, 204, u"request failed"_s},
        {"201", {Reply::json(201, summaryBody)}, Kind::Status, 201, u"request failed"_s},
        {"503 twice", {Reply::error(503, u"busy"_s), Reply::error(503, u"busy"_s)}, Kind::Transport, 503, QString()},
        {"a 200 without stats",
         {Reply::json(200, QByteArray(R"({"narrative":"x"})"))},
         Kind::Decoding,
         0,
         u"\"stats\" is missing or null"_s},
        {"a 200 that is no JSON", {Reply::json(200, QByteArray("nope"))}, Kind::Decoding, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIFixture f;
        f.env.signIn();
        f.env.backend.script("GET", u"/ai/summary/daily"_s, c.replies);
        auto call = f.ai.dailySummary(u"2024-03-05"_s);
        // Just the 503 row has a second reply and so a back-off; for the others this wait would
        // find none and fail.
        if (c.replies.size() > 1) {
            ASSERT_TRUE(f.env.waitForBackoffs(1));
            f.env.clock.advance(500ms);
        }
        const auto result = finish(call);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().status, c.status);
        if (c.kind == Kind::Status) {
            EXPECT_EQ(result.error().message, c.message);
            // For the first row this gives "AI request failed (404): No such day". The message is
            // filled in last, so a percent sign in it could not be taken for a placeholder.
            EXPECT_EQ(AIService::errorDescription(result.error()),
                      u"AI request failed (%1): %2"_s.arg(c.status).arg(c.message));
        } else if (!c.message.isEmpty()) {
            EXPECT_EQ(result.error().message, c.message);
        }
        // Matches the number of replies scripted, so the rows with one reply also prove that their
        // failure is not retried.
        EXPECT_EQ(f.env.backend.requestCount(), c.replies.size());
    }
}

// A 503 then a 200: the answer, after one back-off of about half a second.
TEST(AIServiceTest, AServerErrorIsTriedOnceMore)
{
    AIFixture f;
    f.env.signIn();
    // Replies are used in order: the first attempt gets the 503, the second the summary.
    f.env.backend.script("GET", u"/ai/summary/daily"_s, {Reply::error(503, u"busy"_s), Reply::json(200, summaryBody)});
    auto call = f.ai.dailySummary(u"2024-03-05"_s);
    // The jitter and the delay read below exist only once the first attempt has failed and the
    // wait has begun.
    ASSERT_TRUE(f.env.waitForBackoffs(1));
    EXPECT_EQ(f.env.jitterAsked.first(), (std::pair<qint64, qint64>(-125, 125)));
    // The base wait is 500 ms and the jitter may shift it by 125 either way, so from 375 to 625.
    // Exactly 500 here means that the test's jitter adds nothing, which is why advancing by 500 ms
    // is enough everywhere in these tests.
    EXPECT_EQ(f.env.clock.nextDelayMs(), 500);
    f.env.clock.advance(500ms);
    const auto result = finish(call);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->narrative, u"A good day."_s);
    EXPECT_EQ(f.env.backend.requestCount(), 2);
}

// A 401 runs the session-expiry step with the token sent; a session that
// replaced it meanwhile is the step's to keep, and the call still fails with 401.
TEST(AIServiceTest, AnUnauthorizedAnswerRunsTheSessionExpiryStep)
{
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "the token was replaced meanwhile" : "the same token");
        AIFixture f;
        const QString token = f.env.signIn();
        // The stalled reply keeps the request open at the backend, which gives the test time to
        // swap the session between sending and answer.
        f.env.backend.script("POST", u"/ai/query"_s, {Reply::stall(401, QByteArray(R"({"error":"Unauthorized"})"))});
        auto call = f.ai.query(u"How long?"_s);
        ASSERT_TRUE(f.env.backend.waitForStalls(1));
        if (replaced)
            f.env.signIn(u"grace@example.com"_s);
        // From here the 401 goes out. It belongs to the token that was sent, whatever is stored by
        // now.
        f.env.backend.releaseStalls();
        const auto result = finish(call);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::Status);
        EXPECT_EQ(result.error().status, 401);
        EXPECT_EQ(result.error().message, u"Unauthorized"_s);
        // Exactly one entry, and the old token in both rounds: the step can then compare it with
        // the stored one and tell a replaced session from an expired one.
        EXPECT_EQ(f.unauthorized, QStringList{token});
    }
}

// A cancelled call ends at once with nothing of its answer; an answer that
// arrives after the session ended (a sign-out) is dropped.
TEST(AIServiceTest, ACancelledCallOrAnEndedSessionDropsTheAnswer)
{
    {
        SCOPED_TRACE("cancelled");
        AIFixture f;
        f.env.signIn();
        f.env.backend.script("GET", u"/ai/reports/narrative"_s,
                             {Reply::stall(200, QByteArray(R"({"narrative":"late"})"))});
        // The test keeps its own handle after passing one to the call, so it can cancel while the
        // call is running.
        CancelToken cancel = Cancellation::create();
        auto call = f.ai.narrative(u"2024-03-01"_s, u"2024-03-31"_s, cancel);
        // Makes sure the request has reached the backend, so what is cancelled is a call in flight
        // and not one that never started.
        ASSERT_TRUE(f.env.backend.waitForStalls(1));
        cancel->cancel();
        // Finished while the reply is still held back, which proves that cancelling alone ends the
        // call, without waiting for the server.
        const auto result = finish(call);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::Cancelled);
        EXPECT_TRUE(result.error().isSilent());
        f.env.backend.releaseStalls();
        EXPECT_EQ(f.env.backend.requestCount(), 1) << "no second attempt";
    }
    {
        SCOPED_TRACE("signed out meanwhile");
        AIFixture f;
        f.env.signIn();
        f.env.backend.script("POST", u"/ai/query"_s, {Reply::stall(200, QByteArray(R"({"answer":"yours"})"))});
        auto call = f.ai.query(u"How long?"_s);
        ASSERT_TRUE(f.env.backend.waitForStalls(1));
        // Removing the stored token is what ends the session here. The 200 that follows is a good
        // answer, but it belongs to a session that is gone, so it is dropped.
        f.env.tokens.keychainDelete(TokenStore::tokenAccount);
        f.env.backend.releaseStalls();
        const auto result = finish(call);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::SessionEnded);
        // Like a cancelled call, this one is marked silent, while the NoAuth and Status errors
        // above have a text to show.
        EXPECT_TRUE(result.error().isSilent());
    }
}

// A service that goes while a call waits out its back-off ends the call there:
// nothing more is sent through the context it leaves behind.
TEST(AIServiceTest, ACallOutlivingItsServiceEndsCancelled)
{
    AIFixture f;
    f.env.signIn();
    f.env.backend.script("GET", u"/ai/summary/daily"_s, {Reply::error(503, u"busy"_s), Reply::json(200, summaryBody)});
    // A service of its own instead of the fixture's, so that it can be destroyed in the middle of
    // a call while the context lives on. The expiry callback is empty because no 401 is scripted.
    auto service = std::make_unique<AIService>(AIService::Dependencies{&f.env.ctx, {}});
    auto call = service->dailySummary(u"2024-03-05"_s);
    ASSERT_TRUE(f.env.waitForBackoffs(1));
    service.reset();
    // The clock has not moved since the back-off began, so the call ends because its service went
    // and not because the wait ran out.
    const auto result = finish(call);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::Cancelled);
    // Lets the time of the retry pass: the 200 is still scripted, and a count of 1 shows that
    // nobody came to fetch it.
    f.env.clock.advance(500ms);
    EXPECT_EQ(f.env.backend.requestCount(), 1);
}

namespace {

// Why a body could not be read; empty when it could.
template <typename T> QString reasonOf(const Expected<T, AIService::DecodeError>& decoded)
{
    // Success gives a null QString, which compares equal to an empty one. Turning each result into
    // a string lets readers with different result types share one table.
    return decoded ? QString() : decoded.error().reason;
}

} // namespace

// The answers' readers: optional keys may be absent or null, required ones may not.
TEST(AIServiceTest, AnswersDecodeAsTheirTypes)
{
    // topProject is compared only for bodies that decode. Absent and null both give nullopt, while
    // an empty string stays an empty string.
    struct SummaryCase
    {
        QByteArray body;
        bool ok;
        std::optional<QString> topProject;
    };
    const SummaryCase summaries[] = {
        {R"({"narrative":"n","stats":{"totalMs":1,"taskCount":2,"focusBlocks":3}})", true, std::nullopt},
        {R"({"narrative":"n","stats":{"totalMs":1,"taskCount":2,"focusBlocks":3,"topProject":null}})", true,
         std::nullopt},
        {R"({"narrative":"n","stats":{"totalMs":1,"taskCount":2,"focusBlocks":3,"topProject":""}})", true, u""_s},
        {R"({"narrative":"n","stats":null})", false, std::nullopt},
        {R"({"narrative":null,"stats":{"totalMs":1,"taskCount":2,"focusBlocks":3}})", false, std::nullopt},
        {R"({"narrative":"n","stats":{"totalMs":1.5,"taskCount":2,"focusBlocks":3}})", false, std::nullopt},
        {R"({"narrative":"n","stats":{"totalMs":"1","taskCount":2,"focusBlocks":3}})", false, std::nullopt},
        {R"({"narrative":"n","stats":{"totalMs":1,"taskCount":2,"focusBlocks":3,"topProject":7}})", false,
         std::nullopt},
        {R"(["narrative"])", false, std::nullopt},
    };
    for (const SummaryCase& c : summaries) {
        SCOPED_TRACE(c.body.toStdString());
        const auto decoded = AIService::decodeDailySummary(c.body);
        // The message asks for error() only when decoding failed, because a body that was wrongly
        // accepted has no error to read.
        ASSERT_EQ(decoded.ok(), c.ok) << (decoded ? "" : decoded.error().reason.toStdString());
        if (c.ok)
            EXPECT_EQ(decoded->stats.topProject, c.topProject);
    }
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold exactly; it still
    // counts as an integer. The -1 comes through as it is, so counts are not checked for their
    // sign.
    EXPECT_EQ(AIService::decodeDailySummary(
                  R"({"narrative":"n","stats":{"totalMs":9007199254740993,"taskCount":0,"focusBlocks":-1}})")
                  ->stats.focusBlocks,
              -1);

    // No citations and an empty list are different answers: absent or null gives nullopt, [] gives
    // a list with nothing in it.
    EXPECT_EQ(AIService::decodeQueryAnswer(R"({"answer":"a"})")->citations, std::nullopt);
    EXPECT_EQ(AIService::decodeQueryAnswer(R"({"answer":"a","citations":null})")->citations, std::nullopt);
    EXPECT_EQ(AIService::decodeQueryAnswer(R"({"answer":"a","citations":[]})")->citations,
              QList<AIService::QueryAnswer::Citation>());
    // One incomplete citation fails the whole answer; it is not skipped.
    EXPECT_FALSE(AIService::decodeQueryAnswer(R"({"answer":"a","citations":[{"taskId":"t"}]})"));
    EXPECT_FALSE(AIService::decodeQueryAnswer(R"({"answer":"a","citations":{}})"));
    EXPECT_FALSE(AIService::decodeQueryAnswer(R"({"citations":[]})"));
    // A required text must be present but may be empty.
    EXPECT_EQ(AIService::decodeNarrative(R"({"narrative":""})").value(), QString());
    EXPECT_FALSE(AIService::decodeNarrative(R"({"text":"x"})"));

    // A body that breaks the form names the member and what is wrong with it.
    struct ReasonCase
    {
        QString (*decode)(const QByteArray&); // the reason; empty when read
        QByteArray body;
        const char* reason;
    };
    // A lambda that captures nothing converts to a plain function pointer, so the three readers
    // fit the same column of the table.
    QString (*summary)(const QByteArray&) = [](const QByteArray& b) {
        return reasonOf(AIService::decodeDailySummary(b));
    };
    QString (*query)(const QByteArray&) = [](const QByteArray& b) { return reasonOf(AIService::decodeQueryAnswer(b)); };
    QString (*narrative)(const QByteArray&) = [](const QByteArray& b) {
        return reasonOf(AIService::decodeNarrative(b));
    };
    // The first problem found is the one reported: {"stats":{}} lacks the narrative and all the
    // figures, and the reason names "narrative". Members inside "stats" or a citation are named
    // without their parent, and a bad list element is called "citations[]" without its index.
    const ReasonCase reasons[] = {
        {summary, R"({"stats":{}})", "\"narrative\" is missing or null"},
        {summary, R"({"narrative":"n","stats":[]})", "\"stats\" is not an object"},
        {summary, R"({"narrative":"n","stats":{"totalMs":1.5,"taskCount":2,"focusBlocks":3}})",
         "\"totalMs\" is not an integer"},
        {summary, R"({"narrative":"n","stats":{"totalMs":1,"focusBlocks":3}})", "\"taskCount\" is missing or null"},
        {summary, R"({"narrative":"n","stats":{"totalMs":1,"taskCount":2,"focusBlocks":3,"topProject":7}})",
         "\"topProject\" is not a string"},
        {query, R"({"answer":5})", "\"answer\" is not a string"},
        {query, R"({"answer":"a","citations":{}})", "\"citations\" is not an array"},
        {query, R"({"answer":"a","citations":[1]})", "\"citations[]\" is not an object"},
        {query, R"({"answer":"a","citations":[{"taskId":"t"}]})", "\"timeMs\" is missing or null"},
        {narrative, R"({"narrative":null})", "\"narrative\" is missing or null"},
    };
    for (const ReasonCase& c : reasons) {
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(c.decode(c.body), QString::fromLatin1(c.reason));
    }

    // A body that is JSON of another shape says so; one that is not JSON gives the parser's words.
    struct ShapeCase
    {
        QByteArray body;
        const char* reason; // empty: the parser's complaint
    };
    // An empty array counts as another shape too: it parses, but it is not an object.
    const ShapeCase shapes[] = {
        {R"(["narrative"])", "the answer is not a JSON object"},
        {"[]", "the answer is not a JSON object"},
        {R"("narrative")", ""}, // a bare value is no JSON document to the parser
        {"OK", ""},
        {"", ""},
    };
    for (const ShapeCase& c : shapes) {
        SCOPED_TRACE(c.body.toStdString());
        const auto decoded = AIService::decodeNarrative(c.body);
        ASSERT_FALSE(decoded);
        // Tests the first character, so an empty expected text leads to the weaker check: the
        // parser's wording belongs to Qt, and it is enough that there is some.
        if (*c.reason)
            EXPECT_EQ(decoded.error().reason, QString::fromLatin1(c.reason));
        else
            EXPECT_FALSE(decoded.error().reason.isEmpty());
    }
}

// The fake backend's own answers (what `make run` shows): the day's figures come
// from the user's records in the client's zone.
TEST(AIServiceTest, TheFakeBackendAnswersAllThreeRoutes)
{
    AIFixture f;
    f.env.signIn();
    const QString email = u"ada@example.com"_s;
    // The three records form a chain: the entry points to task T1, the task to tag P1, and the
    // tag's name is what the summary gives as its top project.
    f.env.backend.putRecord(email, u"tags"_s, QJsonObject{{u"id"_s, u"P1"_s}, {u"name"_s, u"Pendro"_s}});
    f.env.backend.putRecord(email, u"tasks"_s,
                            QJsonObject{{u"id"_s, u"T1"_s}, {u"title"_s, u"Write"_s}, {u"tagId"_s, u"P1"_s}});
    // 23:30 UTC on the 4th is the 5th in Berlin
    f.env.backend.putRecord(email, u"timeEntries"_s,
                            QJsonObject{{u"id"_s, u"E1"_s},
                                        {u"taskId"_s, u"T1"_s},
                                        {u"startedAt"_s, u"2024-03-04T23:30:00.000Z"_s},
                                        {u"endedAt"_s, u"2024-03-05T00:00:00.000Z"_s},
                                        {u"durationMs"_s, 1800000}});
    // Has to come before the calls, which send the clock's zone. In Berlin the entry runs from
    // 00:30 to 01:00 on the 5th; in UTC it would begin on the 4th.
    f.env.clock.setTimeZone(QTimeZone("Europe/Berlin"));
    const auto summary = finish(f.ai.dailySummary(u"2024-03-05"_s));
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->narrative.isEmpty());
    // Half an hour is 30 x 60 x 1000 = 1800000 ms, from one task in one focus block.
    EXPECT_EQ(summary->stats, (AIService::DailySummary::Stats{1800000, 1, 1, u"Pendro"_s}));
    const auto narrative = finish(f.ai.narrative(u"2024-03-01"_s, u"2024-03-31"_s));
    ASSERT_TRUE(narrative);
    // The fake's wording is free to change, so its texts are checked only for not being empty,
    // while the figures are compared exactly.
    EXPECT_FALSE(narrative->isEmpty());
    const auto answer = finish(f.ai.query(u"How long?"_s));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->answer.isEmpty());
    EXPECT_EQ(answer->citations, (QList<AIService::QueryAnswer::Citation>{{u"T1"_s, 1800000}}));
}
