#pragma once

#include "net/HttpRequest.h"

#include <functional>

// How often a request may run and how long to wait between runs.
struct RetryPolicy
{
    qint64 maxAttempts = 1;
    qint64 baseDelayMs = 500; // wait after the first attempt, before jitter
    qint64 maxDelayMs = 8000; // cap of the wait, before jitter
};

// One attempt: sends a request and returns its answer. Given the zero-based attempt number.
using RequestOperation = std::function<QCoro::Task<HttpResult>(qint64 attempt)>;

// Runs `operation` up to policy.maxAttempts times. Transport failures, time-outs
// and statuses 429 and 500-599 are tried again after a back-off; any other status
// is returned at once. When the last attempt still fails, its error is returned
// (for a final 429/5xx: BadServerResponse carrying the status), so a 429 or 5xx is
// never returned as an answer. A cancellation ends it at once, also mid-wait.
// No attempt at all (maxAttempts 0) gives Kind::Unknown.
QCoro::Task<HttpResult> retryingRequest(const BackendContext& ctx, RetryPolicy policy, RequestOperation operation,
                                        CancelToken cancel = {});

// The request form: every attempt sends the same prepared request.
QCoro::Task<HttpResult> retryingRequest(const BackendContext& ctx, RetryPolicy policy, HttpRequest request,
                                        CancelToken cancel = {});

// Whether an answer of this status is tried again.
bool isRetriedStatus(int status);

// The back-off after attempt `attempt` (zero-based): d = min(max, base * 2^attempt),
// plus a jitter drawn uniformly from -d/4 to d/4, and never below 50 ms.
qint64 retryBackoffDelayMs(const BackendContext& ctx, qint64 attempt, qint64 baseDelayMs, qint64 maxDelayMs);

// Waits that back-off on the context's clock; false when cancelled meanwhile.
QCoro::Task<bool> retryBackoffSleep(const BackendContext& ctx, qint64 attempt, qint64 baseDelayMs, qint64 maxDelayMs,
                                    CancelToken cancel = {});
