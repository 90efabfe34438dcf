// The parts of a request and its answer that need no network: the store's queue
// and pulls use them, and reach the wire only through the context's `send`.
#include "net/HttpRequest.h"

#include "net/BackendContext.h"

#include <QRandomGenerator>

qint64 BackendContext::random(qint64 lo, qint64 hi) const
{
    if (randomInRange)
        return randomInRange(lo, hi);
    if (hi <= lo)
        return lo;
    return QRandomGenerator::global()->bounded(lo, hi + 1);
}

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

RequestError RequestError::cancelled()
{
    RequestError e;
    e.kind = Kind::Cancelled;
    e.networkError = QNetworkReply::OperationCanceledError;
    e.description = QStringLiteral("The request was cancelled.");
    return e;
}

RequestError RequestError::badServerResponse(std::optional<int> status)
{
    RequestError e;
    e.kind = Kind::BadServerResponse;
    e.status = status;
    e.description = status ? QStringLiteral("The server answered with status %1.").arg(*status)
                           : QStringLiteral("The server's answer was not an HTTP response.");
    return e;
}
