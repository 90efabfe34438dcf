/*
 * Uploads one recording as a multipart form and turns the reply into either a transcript or a
 * BackendError that errorDescription can word for the user. transcribe first settles what can fail
 * before sending, in this order: token, URL, file, secure transport. Only then does it build the
 * request, with one boundary shared by header and body, and await the answer. warmUp is separate
 * and optional, and reports nothing back.
 */
#include "voice/WhisperService.h"

#include "net/BackendAnswer.h"
#include "net/BackendContext.h"
#include "net/RetryingRequest.h"
#include "net/TokenStore.h"
#include "store/ErrorBody.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace WhisperService {

using Kind = BackendError::Kind;

QString errorDescription(const BackendError& error)
{
    // The message is put in last, so a "%1" inside it is left as it is. Kinds without a case, such
    // as File and NotJson, show the message the error carries.
    switch (error.kind) {
    case Kind::Status: return u"Transcribe failed (%1): %2"_s.arg(error.status).arg(error.message);
    case Kind::NoAuth: return u"Sign in required for voice transcription"_s;
    case Kind::InsecureTransport: return u"Refusing to upload audio over plain HTTP"_s;
    case Kind::Decoding: return u"Transcribe response was not valid JSON"_s;
    case Kind::Transport: return error.transport.description;
    default: return error.message;
    }
}

QByteArray newBoundary()
{
    // The delimiter must not occur in the audio; a fresh random UUID for each upload makes a clash
    // practically impossible without scanning the bytes.
    return "pendro-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray multipartBody(const QByteArray& boundary, const QString& fileName, const QByteArray& audio,
                         const QString& prompt)
{
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"audio\"; filename=\"" + fileName.toUtf8() + "\"\r\n";
    body += "Content-Type: audio/mp4\r\n\r\n";
    body += audio;
    // This line break belongs to the next delimiter, not to the audio; without it the boundary
    // would not start a line and the end of the part could not be found.
    body += "\r\n";
    if (!prompt.isEmpty()) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"prompt\"\r\n\r\n";
        body += prompt.toUtf8();
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

QCoro::Task<Result> transcribe(const BackendContext& ctx, QString filePath, QString prompt,
                               std::function<void(const QString& sentToken)> handleUnauthorized)
{
    const std::optional<QString> token = ctx.tokens ? ctx.tokens->keychainRead(TokenStore::tokenAccount) : std::nullopt;
    if (!token || token->isEmpty())
        co_return BackendError::of(Kind::NoAuth);
    const std::optional<QUrl> url = ctx.url(u"/voice/transcribe"_s);
    // A missing base URL is not an https one: refused below, not "invalid".
    if (!url && !ctx.baseUrl.isEmpty())
        co_return BackendError::failed(0, u"Invalid backend URL"_s);

    const QByteArray boundary = newBoundary();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        co_return BackendError::of(Kind::File, 0, file.errorString());
    const QByteArray audio = file.readAll();
    file.close();

    // Tested before the token is attached: it never leaves over plain HTTP.
    if (!ctx.isSecure())
        co_return BackendError::of(Kind::InsecureTransport);

    HttpRequest request;
    request.method = "POST";
    request.url = url.value_or(QUrl());
    request.timeout = timeout;
    request.setHeader("content-type", "multipart/form-data; boundary=" + boundary);
    request.setHeader("x-client", "macos");
    request.setHeader("authorization", "Bearer " + token->toUtf8());
    request.body = multipartBody(boundary, QFileInfo(filePath).fileName(), audio, prompt);

    const HttpResult answer = co_await retryingRequest(ctx, RetryPolicy{1, 500, 8000}, std::move(request));
    if (!answer)
        co_return BackendError::transportFailure(answer.error());
    const HttpResponse& response = answer.value();
    if (response.status == 200) {
        // Two failures are kept apart: a body that is not JSON gives NotJson with the reason,
        // while JSON without a string "transcript", such as {}, gives Decoding.
        const auto body = BackendAnswer::jsonObject(response.body);
        if (!body && !body.error().isJson)
            co_return BackendError::of(Kind::NotJson, 0, body.error().why);
        // JSON of another shape holds no transcript either
        const auto transcript = body ? BackendAnswer::stringMember(body.value(), u"transcript"_s) : std::nullopt;
        if (!transcript)
            co_return BackendError::of(Kind::Decoding);
        co_return *transcript;
    }
    // The callback gets the token this request was sent with, as the store may hold a newer one by
    // now. The 401 is still returned as an error.
    if (response.status == 401 && handleUnauthorized)
        handleUnauthorized(*token);
    co_return BackendError::failed(response.status, errorBodyMessage(response.body));
}

// The request keeps only a reference to the context, so the context must live until the request
// has ended, not just until this call returns.
void warmUp(const BackendContext& ctx)
{
    const std::optional<QUrl> url = ctx.url(u"/health"_s);
    if (!url)
        return;
    HttpRequest request;
    request.method = "HEAD";
    request.url = *url;
    request.timeout = warmUpTimeout;
    // A task dropped unfinished runs on to its end; nothing waits for it.
    [](const BackendContext& c, HttpRequest r) -> QCoro::Task<> {
        co_await sendRequest(c, std::move(r));
    }(ctx, std::move(request));
}

} // namespace WhisperService
