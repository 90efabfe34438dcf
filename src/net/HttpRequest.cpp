/*
 * Sends one HTTP request and suspends until the reply finishes, the wait runs out or the caller
 * cancels. The timer and the cancel callback set a flag and abort the reply; the code after
 * co_await turns the flags and the reply's state into one result. Both capture this frame's locals
 * by reference, so they are removed before the result is worked out.
 */
#include "net/HttpRequest.h"

#include "net/BackendContext.h"
#include "net/NoSilentResend.h"
#include "platform/Clock.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

QCoro::Task<HttpResult> sendRequest(const BackendContext& ctx, HttpRequest request, CancelToken cancel)
{
    // Subscribing to a token that is already cancelled would call nothing, so it is checked before
    // anything is sent.
    if (cancel && cancel->isCancelled())
        co_return RequestError::cancelled();

    QNetworkRequest req(request.url);
    // Following redirects only within the same origin keeps the request's headers from going to
    // another host.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (ctx.tls)
        req.setSslConfiguration(*ctx.tls);
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);

    // A QPointer, since the reply may be destroyed during the wait.
    QPointer<QNetworkReply> reply = sendOnce(ctx.network, req, request.method, request.body.value_or(QByteArray()));

    bool timedOut = false;
    bool cancelled = false;
    Clock* clock = ctx.clock;
    Clock::TimerId timer = 0;
    auto disarm = [&] {
        if (timer)
            clock->cancel(timer);
        timer = 0;
    };
    // Like a socket time-out: any byte that moves restarts the wait.
    auto arm = [&] {
        disarm();
        timer = clock->schedule(request.timeout, reply, [&] {
            timer = 0;
            // An answer that has arrived waits only for this coroutine to resume.
            if (!reply || reply->isFinished())
                return;
            timedOut = true;
            reply->abort();
        });
    };
    arm();
    // With a time-out of 30 s, progress at 20 s moves the deadline to 50 s.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&] { arm(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&] { arm(); });

    Cancellation::Subscription subscription;
    if (cancel) {
        subscription = cancel->subscribe([&] {
            // Set before abort(), which emits finished at once and may resume the coroutine from
            // inside this callback.
            cancelled = true;
            if (reply)
                reply->abort();
        });
    }

    if (!reply->isFinished())
        co_await reply.data();

    subscription.reset();
    disarm();
    if (!reply)
        co_return RequestError::cancelled();
    // A later progress signal would arm the timer again through references to a frame that has
    // ended. deleteLater, because this may be running inside the reply's own signal.
    reply->disconnect();
    reply->deleteLater();

    // The flags come before reply->error(), which after an abort tells only of a cancelled
    // operation. Cancellation wins if both are set.
    if (cancelled)
        co_return RequestError::cancelled();
    if (timedOut) {
        RequestError e;
        e.kind = RequestError::Kind::TimedOut;
        e.networkError = QNetworkReply::TimeoutError;
        e.description = QStringLiteral("The request timed out.");
        co_return e;
    }
    const auto transportError = [&reply] {
        RequestError e;
        e.kind = RequestError::Kind::Transport;
        e.networkError = reply->error();
        e.description = reply->errorString();
        return e;
    };
    if (resendWasRefused(reply)) {
        RequestError e;
        e.kind = RequestError::Kind::Transport;
        e.networkError = QNetworkReply::RemoteHostClosedError;
        e.description = QStringLiteral("The connection closed before an answer.");
        co_return e;
    }
    // A redirect we refused to follow (another origin, or too many) is no answer:
    // its 3xx says nothing about what the request did, so callers must not take it
    // for success (the outbox would drop a change the server never saw).
    if (reply->error() == QNetworkReply::InsecureRedirectError
        || reply->error() == QNetworkReply::TooManyRedirectsError)
        co_return transportError();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also reports an error for 4xx and 5xx answers, so the status is looked at first: a 404
    // returns as a response with its body.
    if (status.isValid() && status.toInt() > 0) {
        HttpResponse response;
        response.status = status.toInt();
        response.body = reply->readAll();
        response.headers = reply->rawHeaderPairs();
        co_return response;
    }
    if (reply->error() != QNetworkReply::NoError)
        co_return transportError();
    // Neither a status nor an error: there is nothing to hand on as an answer.
    co_return RequestError::badServerResponse(std::nullopt);
}
