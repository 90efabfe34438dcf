/*
 * Repeats an operation until it yields an answer whose status is not retried, a cancellation, or
 * the last allowed failure. The request overload wraps the context's send as such an operation and
 * passes it to the loop, which remembers the latest failure and waits between attempts. That wait
 * is a clock timer racing the cancel token. The context is used again after suspensions, so it
 * must outlive the task.
 */
#include "net/RetryingRequest.h"

#include "net/BackendContext.h"
#include "platform/Clock.h"

#include <coroutine>
#include <limits>

namespace {

// Resumes after `delay` on the injected clock, or at once when cancelled.
class CancellableSleep
{
public:
    CancellableSleep(Clock& clock, std::chrono::milliseconds delay, Cancellation* cancel)
        : m_clock(clock), m_delay(delay), m_cancel(cancel)
    {
    }

    bool await_ready() const noexcept { return m_cancel && m_cancel->isCancelled(); }

    void await_suspend(std::coroutine_handle<> h)
    {
        m_timer = m_clock.schedule(m_delay, nullptr, [this, h] {
            m_timer = 0;
            // Released before resuming: the coroutine may run past the co_await and destroy this
            // awaiter, so h.resume() has to be the last step.
            m_subscription.reset();
            h.resume();
        });
        if (m_cancel) {
            m_subscription = m_cancel->subscribe([this, h] {
                // Stopping the timer first keeps it from resuming the same handle a second time.
                m_clock.cancel(m_timer);
                m_timer = 0;
                h.resume();
            });
        }
    }

    bool await_resume() const noexcept { return !(m_cancel && m_cancel->isCancelled()); }

private:
    Clock& m_clock;
    std::chrono::milliseconds m_delay;
    Cancellation* m_cancel;
    Clock::TimerId m_timer = 0;
    Cancellation::Subscription m_subscription;
};

} // namespace

bool isRetriedStatus(int status)
{
    return status == 429 || (status >= 500 && status <= 599);
}

qint64 retryBackoffDelayMs(const BackendContext& ctx, qint64 attempt, qint64 baseDelayMs, qint64 maxDelayMs)
{
    // base * 2^attempt, saturating; 2^attempt counts as 0 from attempt 64 on
    qint64 d = 0;
    if (attempt >= 0 && attempt < 64) {
        // Dividing the limit finds the overflow before multiplying: with base 500, attempt 54
        // still fits and 55 saturates.
        const quint64 factor = quint64(1) << attempt;
        const quint64 limit = quint64(std::numeric_limits<qint64>::max());
        d = (baseDelayMs > 0 && factor > limit / quint64(baseDelayMs)) ? std::numeric_limits<qint64>::max()
                                                                       : qint64(quint64(baseDelayMs) * factor);
    }
    // With base 500 and max 8000, attempt 2 gives 2000 and a result from 1500 to 2500. Jitter
    // comes after the cap, so attempt 4 can reach 10000.
    d = qMin(maxDelayMs, d);
    const qint64 q = d / 4;
    const qint64 j = ctx.random(-q, q);
    return qMax<qint64>(50, d + j);
}

QCoro::Task<bool> retryBackoffSleep(const BackendContext& ctx, qint64 attempt, qint64 baseDelayMs, qint64 maxDelayMs,
                                    CancelToken cancel)
{
    const qint64 ms = retryBackoffDelayMs(ctx, attempt, baseDelayMs, maxDelayMs);
    co_return co_await CancellableSleep(*ctx.clock, std::chrono::milliseconds(ms), cancel.get());
}

QCoro::Task<HttpResult> retryingRequest(const BackendContext& ctx, RetryPolicy policy, RequestOperation operation,
                                        CancelToken cancel)
{
    if (policy.maxAttempts <= 0) {
        RequestError none;
        none.description = QStringLiteral("No attempt was made.");
        co_return none;
    }
    RequestError remembered;
    for (qint64 attempt = 0; attempt < policy.maxAttempts; ++attempt) {
        if (cancel && cancel->isCancelled())
            co_return RequestError::cancelled();
        HttpResult result = co_await operation(attempt);
        if (result.ok()) {
            if (!isRetriedStatus(result->status))
                co_return result;
            remembered = RequestError::badServerResponse(result->status);
        } else {
            if (result.error().isCancelled())
                co_return result;
            remembered = result.error();
        }
        // The last attempt is followed by no wait: with maxAttempts 3 the loop sleeps after
        // attempts 0 and 1.
        if (attempt < policy.maxAttempts - 1) {
            const bool slept = co_await retryBackoffSleep(ctx, attempt, policy.baseDelayMs, policy.maxDelayMs, cancel);
            if (!slept)
                co_return RequestError::cancelled();
        }
    }
    co_return remembered;
}

QCoro::Task<HttpResult> retryingRequest(const BackendContext& ctx, RetryPolicy policy, HttpRequest request,
                                        CancelToken cancel)
{
    const BackendContext* context = &ctx;
    // The closure owns the request and passes it as const, so each attempt finds it intact. It
    // copies the token because the loop needs it too, for its waits.
    RequestOperation operation = [context, request = std::move(request), cancel](qint64) {
        return context->send(*context, request, cancel);
    };
    return retryingRequest(ctx, policy, std::move(operation), std::move(cancel));
}
