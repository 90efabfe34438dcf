/*
 * Checks the retry routine and its back-off formula on a fake clock, so no test waits in real
 * time. A test scripts the outcomes of the attempts in a Playback, passes its operation to
 * retryingRequest and then compares the attempt numbers, the waits and the jitter ranges asked
 * for. The fixture's run method reads the next pending timer, records it and advances the clock by
 * just that much until the task is ready.
 */
#include "net/RetryingRequest.h"

#include "support/BackendTestEnv.h"

#include <gtest/gtest.h>

#include <deque>
#include <variant>

using namespace std::chrono_literals;

namespace {

RequestError transportError(QNetworkReply::NetworkError code = QNetworkReply::ConnectionRefusedError)
{
    RequestError e;
    e.kind = RequestError::Kind::Transport;
    e.networkError = code;
    e.description = QStringLiteral("Connection refused");
    return e;
}

RequestError timedOut()
{
    RequestError e;
    e.kind = RequestError::Kind::TimedOut;
    e.description = QStringLiteral("The request timed out.");
    return e;
}

HttpResult answer(int status)
{
    HttpResponse r;
    r.status = status;
    r.body = "body " + QByteArray::number(status);
    return r;
}

// An operation that plays back one result per attempt, noting each attempt number.
struct Playback
{
    std::deque<HttpResult> results;
    QList<qint64> attempts = {};

    // The lambda keeps a pointer to this object, so the Playback must outlive the task. A call
    // takes the front result, which is undefined on an empty deque, so a test must script at least
    // as many results as attempts run.
    RequestOperation operation()
    {
        return [this](qint64 attempt) -> QCoro::Task<HttpResult> {
            attempts.append(attempt);
            HttpResult next = std::move(results.front());
            results.pop_front();
            co_return next;
        };
    }
};

struct RetryTest : ::testing::Test
{
    BackendTestEnv env;

    // Runs the routine, passing every back-off at once, and notes each wait.
    HttpResult run(Playback& playback, qint64 maxAttempts, CancelToken cancel = {})
    {
        auto task = retryingRequest(env.ctx, RetryPolicy{maxAttempts, 500, 8000}, playback.operation(), cancel);
        while (!task.isReady()) {
            const qint64 next = env.clock.nextDelayMs();
            // A negative delay means that no timer is pending, so advancing the clock cannot help;
            // the rest is left to finish.
            if (next < 0)
                break;
            waits.append(next);
            env.clock.advance(std::chrono::milliseconds(next));
        }
        return finish(task);
    }

    QList<qint64> waits;
};

} // namespace

TEST_F(RetryTest, NoAttemptFailsWithUnknownWithoutRunning)
{
    Playback p;
    const HttpResult r = run(p, 0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, RequestError::Kind::Unknown);
    EXPECT_TRUE(p.attempts.isEmpty());
}

TEST_F(RetryTest, StatusesOtherThan429And5xxReturnAtOnce)
{
    // 428 sits just below 429, and 499 and 600 lie on either side of the 5xx range, so an
    // off-by-one shows. ok only says that a response arrived: a 404 counts as ok too.
    for (int status : {200, 201, 204, 301, 400, 401, 403, 404, 409, 422, 428, 499, 600}) {
        SCOPED_TRACE(status);
        waits.clear();
        Playback p{{answer(status)}};
        const HttpResult r = run(p, 3);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->status, status);
        EXPECT_EQ(r->body, "body " + QByteArray::number(status));
        EXPECT_EQ(p.attempts, QList<qint64>{0});
        EXPECT_TRUE(waits.isEmpty());
    }
}

// On the last attempt a 503 is not handed back as a response but becomes a BadServerResponse error
// that keeps the status. No back-off follows, so no jitter is drawn.
TEST_F(RetryTest, SingleAttemptNeverWaitsAndTurnsA5xxIntoAnError)
{
    Playback p{{answer(503)}};
    const HttpResult r = run(p, 1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, RequestError::Kind::BadServerResponse);
    EXPECT_EQ(r.error().status, 503);
    EXPECT_TRUE(waits.isEmpty());
    EXPECT_TRUE(env.jitterAsked.isEmpty());
}

TEST_F(RetryTest, A429ThenSuccessWaitsOnceWithinItsBounds)
{
    Playback p{{answer(429), answer(200)}};
    const HttpResult r = run(p, 2);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(p.attempts, (QList<qint64>{0, 1}));
    ASSERT_EQ(waits.size(), 1);
    // The jitter is a quarter of the step either way: 500 / 4 = 125. The wait of 500 shows that
    // the environment's generator adds 0 here.
    EXPECT_EQ(env.jitterAsked, (QList<std::pair<qint64, qint64>>{{-125, 125}}));
    EXPECT_EQ(waits[0], 500); // the middle of 375..625
}

TEST_F(RetryTest, TimeOutsOnEveryAttemptWaitTwiceAndReturnTheLastTimeOut)
{
    Playback p{{timedOut(), timedOut(), timedOut()}};
    const HttpResult r = run(p, 3);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, RequestError::Kind::TimedOut);
    EXPECT_EQ(p.attempts, (QList<qint64>{0, 1, 2}));
    // The step doubles per attempt: 500 * 2^0 = 500, then 500 * 2^1 = 1000. The third failure is
    // the last, so no wait follows it.
    EXPECT_EQ(waits, (QList<qint64>{500, 1000}));
    EXPECT_EQ(env.jitterAsked, (QList<std::pair<qint64, qint64>>{{-125, 125}, {-250, 250}}));
}

TEST_F(RetryTest, TheLastAttemptDecidesWhichErrorIsReturned)
{
    {
        Playback p{{answer(502), transportError()}};
        const HttpResult r = run(p, 2);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, RequestError::Kind::Transport);
        EXPECT_EQ(r.error().networkError, QNetworkReply::ConnectionRefusedError);
        // The 502 of the first attempt must not leak into the error of the second.
        EXPECT_FALSE(r.error().status.has_value());
    }
    {
        Playback p{{transportError(), answer(500)}};
        const HttpResult r = run(p, 2);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, RequestError::Kind::BadServerResponse);
        EXPECT_EQ(r.error().status, 500);
    }
}

TEST_F(RetryTest, ACancelledAttemptEndsAtOnce)
{
    Playback p{{RequestError::cancelled(), answer(200)}};
    const HttpResult r = run(p, 3);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().isCancelled());
    EXPECT_EQ(p.attempts, QList<qint64>{0});
    EXPECT_TRUE(waits.isEmpty());
}

TEST_F(RetryTest, CancellingDuringTheBackoffEndsAtOnceWithoutAnotherAttempt)
{
    Playback p{{answer(503), answer(200)}};
    const CancelToken cancel = Cancellation::create();
    // The first attempt runs inside this call, since its operation never suspends, so the task
    // comes back already waiting in the back-off.
    auto task = retryingRequest(env.ctx, RetryPolicy{3, 500, 8000}, p.operation(), cancel);
    ASSERT_EQ(env.clock.pendingTimers(), 1); // the back-off
    cancel->cancel();
    ASSERT_TRUE(task.isReady());
    const HttpResult r = finish(task);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().isCancelled());
    EXPECT_EQ(p.attempts, QList<qint64>{0});
    EXPECT_EQ(env.clock.pendingTimers(), 0);
}

TEST_F(RetryTest, AnAlreadyCancelledTokenRunsNoAttempt)
{
    Playback p{{answer(200)}};
    const CancelToken cancel = Cancellation::create();
    cancel->cancel();
    const HttpResult r = run(p, 2, cancel);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().isCancelled());
    EXPECT_TRUE(p.attempts.isEmpty());
}

TEST(RetryBackoff, DelaysStayWithinAQuarterOfTheExponentialStepAndAboveTheFloor)
{
    struct Case
    {
        qint64 attempt, base, cap, low, high;
    };
    // The step is base * 2^attempt, held to cap, then moved by up to a quarter and raised to at
    // least 50. Attempt 2 gives 500 * 4 = 2000, so 1500 to 2500. Jitter follows the cap, so 8000
    // can become 10000. Base 40 gives 30 to 50, which the floor narrows to 50.
    const Case cases[] = {
        {0, 500, 8000, 375, 625},
        {1, 500, 8000, 750, 1250},
        {2, 500, 8000, 1500, 2500},
        {4, 500, 8000, 6000, 10000},
        {5, 500, 8000, 6000, 10000}, // capped before jitter
        {0, 40, 8000, 50, 50},
        {0, 0, 8000, 50, 50}, // the 50 ms floor
        {63, 500, 8000, 6000, 10000},
        {64, 500, 8000, 50, 50},          // 2^64 counts as 0
        {62, 1 << 20, 8000, 6000, 10000}, // no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "attempt " << c.attempt << " base " << c.base);
        BackendContext ctx;
        for (bool high : {false, true}) {
            // Returning one end of the asked range makes the delay hit its exact lower or upper
            // bound.
            ctx.randomInRange = [high](qint64 lo, qint64 hi) { return high ? hi : lo; };
            const qint64 d = retryBackoffDelayMs(ctx, c.attempt, c.base, c.cap);
            EXPECT_EQ(d, high ? c.high : c.low);
        }
        ctx.randomInRange = nullptr; // the real generator stays in bounds
        for (int i = 0; i < 200; ++i) {
            const qint64 d = retryBackoffDelayMs(ctx, c.attempt, c.base, c.cap);
            EXPECT_GE(d, c.low);
            EXPECT_LE(d, c.high);
        }
    }
}
