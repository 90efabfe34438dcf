/*
 * Turns one queued operation into an authorised request and reduces the answer to an outcome and a
 * status. Checks that need no network come first: a missing or insecure backend ends as Offline, a
 * path that forms no URL as Rejected, both with status 0. A status from a result or a bad-response
 * error goes through the same classification; other failures count as Offline.
 */
#include "store/OutboxSend.h"

#include "net/BackendContext.h"
#include "net/RetryingRequest.h"
#include "net/TokenStore.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOutbox)

using namespace std::chrono_literals;

std::optional<QString> OutboxSend::currentToken() const
{
    std::optional<QString> token;
    // A given reader decides alone: when it returns none, the backend's token store is not asked.
    if (m_readToken)
        token = m_readToken();
    else if (m_backend && m_backend->tokens)
        token = m_backend->tokens->currentAuthToken();
    if (!token || token->isEmpty())
        return std::nullopt;
    return token;
}

// Operation and token are taken by value, because the coroutine can outlive the caller's arguments
// while it waits.
QCoro::Task<OutboxSend::Outcome> OutboxSend::send(OutboxOp op, QString token) const
{
    if (!m_backend)
        co_return Outcome{Outcome::Offline, 0};
    const BackendContext& ctx = *m_backend;
    // The token never travels over anything but https. An unset or plain base URL
    // is a configuration matter, not the server refusing the change: the queue
    // waits instead of dropping operations.
    if (!ctx.isSecure())
        co_return Outcome{Outcome::Offline, 0};
    const std::optional<QUrl> url = ctx.url(op.path);
    if (!url)
        co_return Outcome{Outcome::Rejected, 0};

    HttpRequest request;
    request.method = op.method.toLatin1();
    request.url = *url;
    request.timeout = 15s;
    request.setHeader("authorization", "Bearer " + token.toUtf8());
    request.setHeader("x-client", "macos");
    if (op.body) {
        request.setHeader("content-type", "application/json");
        request.body = *op.body;
    }

    const HttpResult result = co_await retryingRequest(ctx, RetryPolicy{3, 500, 8000}, std::move(request), m_closing);
    if (result)
        co_return classifyStatus(result->status);
    const RequestError& error = result.error();
    // a 429 or 5xx that outlasted the attempts carries its status
    if (error.kind == RequestError::Kind::BadServerResponse && error.status)
        co_return classifyStatus(*error.status);
    qCInfo(lcOutbox) << "sending" << op.method << op.path << "failed:" << error.description;
    co_return Outcome{Outcome::Offline, 0};
}

// 429 is tested before the final fallback, so throttling counts as Offline, not Rejected; 503
// gives ServerError and 404 Rejected.
OutboxSend::Outcome OutboxSend::classifyStatus(int status)
{
    if (status >= 200 && status <= 399)
        return {Outcome::Success, status};
    if (status == 429)
        return {Outcome::Offline, status};
    if (status == 401)
        return {Outcome::Unauthorized, status};
    if (status >= 500)
        return {Outcome::ServerError, status};
    return {Outcome::Rejected, status};
}
