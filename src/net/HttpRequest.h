#pragma once

#include "net/Cancellation.h"
#include "net/Expected.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

struct BackendContext;

// One backend request as it goes on the wire.
struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers; // names exactly as sent
    std::optional<QByteArray> body;                   // none: no body at all
    // Longest silence (no byte sent or received) before the request fails as timed out.
    std::chrono::milliseconds timeout{60000};

    void setHeader(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }
};

// An answer that carried an HTTP status, whatever the status.
struct HttpResponse
{
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // The first header of that name, compared without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// Why no answer came back (or, for BadServerResponse, why it was not usable).
struct RequestError
{
    enum class Kind {
        Unknown,           // asked for no attempt at all
        BadServerResponse, // a final 429 or 5xx (status set), or an answer without HTTP status
        Transport,         // no connection, TLS failure, refused redirect, ...
        TimedOut,
        Cancelled, // the caller cancelled
    };

    Kind kind = Kind::Unknown;
    std::optional<int> status;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString description; // for logs and "Network error: ..." texts; never holds a secret

    static RequestError cancelled();
    static RequestError badServerResponse(std::optional<int> status);
    bool isCancelled() const { return kind == Kind::Cancelled; }
};

using HttpResult = Expected<HttpResponse, RequestError>;

// Sends one request through the context's network access, once. Redirects are
// followed only to the same scheme, host and port, so a header never reaches
// another host; TLS errors fail the request. `cancel` aborts it.
QCoro::Task<HttpResult> sendRequest(const BackendContext& ctx, HttpRequest request, CancelToken cancel = {});
