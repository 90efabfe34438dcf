/*
 * Exercises the HTTP client against the fake backend over real TLS connections, from a single send
 * up to retries, time-outs, cancellation, dropped connections and redirects. Tests script the
 * backend's replies, start a request as a task and then read both the result and the backend's
 * record of what arrived. Time is driven by hand: a test waits until the request has reached a
 * stall or a back-off, and then advances the injected clock. That order matters, because a step
 * taken before the timer is armed would not count towards it. An HTTP error status is still a
 * successful result here; failures are reserved for requests without a usable answer.
 */
#include "net/RetryingRequest.h"

#include "support/BackendTestEnv.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Reply = FakeBackend::Reply;

namespace {

struct HttpTest : ::testing::Test
{
    BackendTestEnv env;

    // Runs the event loop for up to about 100 ms of real time, 20 rounds of at most 5 ms, so that
    // a request sent too early has the chance to reach the backend before a test checks that none
    // did.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Builds a plain GET without credentials; tests change the method, headers or body on the
    // returned copy.
    HttpRequest get(const QString& path, std::chrono::milliseconds timeout = 15s)
    {
        HttpRequest r;
        r.method = "GET";
        r.url = *env.ctx.url(path);
        r.timeout = timeout;
        return r;
    }
};

} // namespace

TEST_F(HttpTest, SendsMethodHeadersAndBodyAsGiven)
{
    HttpRequest r = get(QStringLiteral("/ai/query"));
    r.method = "POST";
    r.setHeader("authorization", "Bearer t0k3n");
    r.setHeader("x-client", "macos");
    r.setHeader("content-type", "application/json");
    r.body = R"({"question":"Where did the week go?"})";
    const HttpResult result = finish(sendRequest(env.ctx, r));
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    EXPECT_EQ(result->status, 401); // the token is unknown to the backend

    // Checked on what the backend received, so changes made by Qt's network layer on the way would
    // show too.
    const auto sent = env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/ai/query");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer t0k3n");
    EXPECT_EQ(sent[0].header("x-client"), "macos");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(sent[0].body, R"({"question":"Where did the week go?"})");
}

TEST_F(HttpTest, APostWithoutBodyGetsNoContentTypeOfQtsOwn)
{
    // Qt adds a form content type of its own to a POST that has a body but no such header, so the
    // request has to be built in a way that avoids this.
    HttpRequest r = get(QStringLiteral("/auth/logout"));
    r.method = "POST";
    ASSERT_TRUE(finish(sendRequest(env.ctx, r)).ok());
    const auto sent = env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent[0].hasHeader("content-type"));
    EXPECT_TRUE(sent[0].body.isEmpty());
}

TEST_F(HttpTest, ServerValuesInPathsStayOneEncodedSegment)
{
    // Holds the characters that would change the meaning of a URL: an unescaped "/" would start a
    // new segment, "?" a query and "#" a fragment. The empty query checked below shows that "?"
    // stayed in the path as %3F.
    const QString id = QStringLiteral("a/b?c#d e%");
    HttpRequest r = get(QStringLiteral("/tasks/") + pathSegment(id));
    r.method = "DELETE";
    ASSERT_TRUE(finish(sendRequest(env.ctx, r)).ok());
    const auto sent = env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path, "/tasks/a%2Fb%3Fc%23d%20e%25");
    EXPECT_TRUE(sent[0].query.isEmpty());
}

TEST_F(HttpTest, RetriesA503OverTheNetworkAndReturnsTheNextAnswer)
{
    env.signIn();
    // A single scripted reply: the first attempt gets the 503, and the second falls through to the
    // real route, which accepts the signed-in token.
    env.backend.script("GET", QStringLiteral("/sync/pull"), {Reply::error(503, QStringLiteral("busy"))});
    HttpRequest r = get(QStringLiteral("/sync/pull"));
    r.setHeader("authorization", "Bearer " + env.tokens.currentAuthToken()->toUtf8());
    auto task = retryingRequest(env.ctx, RetryPolicy{2, 500, 8000}, r);
    // The back-off must be pending before the clock moves; the 500 ms step then matches the
    // policy's first delay exactly.
    ASSERT_TRUE(env.waitForBackoffs(1));
    env.clock.advance(500ms);
    const HttpResult result = finish(task);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(env.backend.requestCount(), 2);
}

TEST_F(HttpTest, TimesOutOnTheInjectedClockAndRetries)
{
    // One stall for each of the two attempts the policy allows, so neither gets an answer.
    env.backend.script("GET", QStringLiteral("/slow"), {Reply::stall(), Reply::stall()});
    auto task = retryingRequest(env.ctx, RetryPolicy{2, 500, 8000}, get(QStringLiteral("/slow"), 15s));
    ASSERT_TRUE(env.backend.waitForStalls(1));
    EXPECT_EQ(env.clock.nextDelayMs(), 15000);
    // Stops 1 ms short of the 15000 ms limit, where the task must still be pending. The next
    // millisecond expires the first attempt and leads to the back-off, not yet to a result.
    env.clock.advance(14999ms);
    EXPECT_FALSE(task.isReady());
    env.clock.advance(1ms);
    ASSERT_TRUE(env.waitForBackoffs(1));
    env.clock.advance(500ms);
    ASSERT_TRUE(env.backend.waitForStalls(2));
    // The second attempt gets a full 15 s of its own. With no attempts left, its time-out becomes
    // the result.
    env.clock.advance(15s);
    const HttpResult result = finish(task);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, RequestError::Kind::TimedOut);
    EXPECT_EQ(env.backend.requestCount(), 2);
    env.backend.releaseStalls();
}

TEST_F(HttpTest, AnAnswerThatHasArrivedIsNeverATimeOut)
{
    // The silence runs out after the answer finished, before the request resumes to read it.
    QObject::connect(&env.network, &QNetworkAccessManager::finished, &env.network, [this] { env.clock.advance(15s); });
    // The handler above uses up the whole 15 s as soon as the reply finishes. The 401 for a
    // request without a token must still come through, as a status and not as a time-out.
    const HttpResult result = finish(sendRequest(env.ctx, get(QStringLiteral("/tasks"), 15s)));
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    EXPECT_EQ(result->status, 401);
}

TEST_F(HttpTest, CancellingAbortsTheRequestInFlight)
{
    env.backend.script("GET", QStringLiteral("/slow"), {Reply::stall()});
    const CancelToken cancel = Cancellation::create();
    // Three attempts are allowed, so the single request counted below shows that cancelling ends
    // the retries as well as the attempt in flight.
    auto task = retryingRequest(env.ctx, RetryPolicy{3, 500, 8000}, get(QStringLiteral("/slow")), cancel);
    ASSERT_TRUE(env.backend.waitForStalls(1));
    cancel->cancel();
    const HttpResult result = finish(task);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().isCancelled());
    EXPECT_EQ(env.backend.requestCount(), 1);
    // No jitter was asked for, which means that no back-off was begun after the cancellation.
    EXPECT_TRUE(env.jitterAsked.isEmpty());
    env.backend.releaseStalls();
}

TEST_F(HttpTest, ADroppedConnectionIsATransportFailure)
{
    // More drops than the one request needs: if something did resend it, the resend would be
    // dropped as well and show up in the count.
    env.backend.script("GET", QStringLiteral("/cut"), QList<Reply>(8, Reply::drop()));
    const HttpResult result = finish(sendRequest(env.ctx, get(QStringLiteral("/cut"))));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, RequestError::Kind::Transport);
    EXPECT_NE(result.error().networkError, QNetworkReply::NoError);
    EXPECT_EQ(env.backend.requestCount(), 1) << "Qt's own resend on a new connection is not made";
    // The empty body that stops the resend is at most a "Content-Length: 0" on the wire.
    const auto sent = env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent[0].header("transfer-encoding"));
    // A missing header and an explicit zero are both accepted, hence the default of "0".
    EXPECT_EQ(sent[0].header("content-length").value_or("0"), "0");
    EXPECT_TRUE(sent[0].body.isEmpty());
}

// Every attempt the server sees is one of ours, after our back-off.
TEST_F(HttpTest, ADroppedConnectionIsTriedAgainOnlyAfterTheBackOff)
{
    // Two drops for a policy of three attempts, so the third reaches the route and is refused for
    // want of a token.
    env.backend.script("POST", QStringLiteral("/ai/query"), {Reply::drop(), Reply::drop()});
    HttpRequest r = get(QStringLiteral("/ai/query"));
    r.method = "POST";
    r.setHeader("content-type", "application/json");
    r.body = R"({"question":"Where did the week go?"})";
    auto task = retryingRequest(env.ctx, RetryPolicy{3, 500, 8000}, r);
    ASSERT_TRUE(env.waitForBackoffs(1));
    EXPECT_EQ(env.backend.requestCount(), 1);
    // At 499 ms the retry must not have gone out, and settle gives a premature one time to arrive.
    // One more millisecond completes the 500 ms.
    env.clock.advance(499ms);
    settle();
    EXPECT_EQ(env.backend.requestCount(), 1);
    env.clock.advance(1ms);
    ASSERT_TRUE(env.waitForBackoffs(2));
    EXPECT_EQ(env.backend.requestCount(), 2);
    // The second wait is twice the first, 1000 ms after 500 ms.
    env.clock.advance(1000ms);
    const HttpResult result = finish(task);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    EXPECT_EQ(result->status, 401); // the third attempt is answered
    EXPECT_EQ(env.backend.requestCount(), 3);
}

TEST_F(HttpTest, AnUntrustedCertificateFailsAndNothingIsServed)
{
    // Replaces the environment's configuration, which trusts the backend's own authority. The
    // handshake then fails before any HTTP is exchanged, so the backend counts no request.
    env.ctx.tls = QSslConfiguration::defaultConfiguration(); // the system's roots only
    const HttpResult result = finish(sendRequest(env.ctx, get(QStringLiteral("/health"))));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, RequestError::Kind::Transport);
    EXPECT_EQ(result.error().networkError, QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(env.backend.requestCount(), 0);
}

TEST_F(HttpTest, RedirectsAreFollowedOnlyToTheSameOrigin)
{
    // another host name for the same server is another origin
    const QByteArray elsewhere = "https://localhost:" + QByteArray::number(env.backend.port()) + "/elsewhere";
    // The first redirect names an absolute address under another host, the second a relative path,
    // which resolves to the origin of the request.
    env.backend.script("GET", QStringLiteral("/away"), {Reply::empty(302).withHeader("Location", elsewhere)});
    env.backend.script("GET", QStringLiteral("/near"), {Reply::empty(302).withHeader("Location", "/health")});

    HttpRequest away = get(QStringLiteral("/away"));
    away.setHeader("authorization", "Bearer secret");
    const HttpResult refused = finish(sendRequest(env.ctx, away));
    EXPECT_FALSE(refused.ok() && refused->status == 200);
    // A redirect that was not followed is no answer: nothing was done over there.
    ASSERT_FALSE(refused.ok()) << "status " << refused->status;
    EXPECT_EQ(refused.error().kind, RequestError::Kind::Transport);
    EXPECT_EQ(refused.error().networkError, QNetworkReply::InsecureRedirectError);
    // Just the request for "/away" arrived, so the authorization header was not carried on to the
    // other address.
    ASSERT_EQ(env.backend.requestCount(), 1);

    HttpRequest near = get(QStringLiteral("/near"));
    near.setHeader("authorization", "Bearer secret");
    const HttpResult followed = finish(sendRequest(env.ctx, near));
    ASSERT_TRUE(followed.ok());
    EXPECT_EQ(followed->status, 200);
    // (a request on a kept-alive connection the server has just closed may be sent
    // again, as any HTTP client does for a GET: count where they went, not how many)
    QByteArrayList paths;
    for (const auto& request : env.backend.requests())
        paths.append(request.path);
    EXPECT_FALSE(paths.contains("/elsewhere")) << paths.join(' ').toStdString();
    EXPECT_TRUE(paths.contains("/near")) << paths.join(' ').toStdString();
    // The last path must be the redirect's target, which shows that the 200 came from "/health"
    // and not from "/near".
    EXPECT_EQ(paths.last(), "/health") << paths.join(' ').toStdString();
}
