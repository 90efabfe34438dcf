#include "backend/NoSilentResend.h"

#include <QNetworkReply>

#include <memory>

namespace {

constexpr char refusedProperty[] = "pendro.resendRefused";

} // namespace

void refuseSilentResends(QNetworkReply* reply)
{
    // Whether the request went out on a connection: told for a request with a body,
    // and by a connection already set up for this one.
    auto sent = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [sent] { *sent = true; });
    // A followed redirect is a new request of its own.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [sent] { *sent = false; });
    // A handshake after that belongs to Qt's resend. Qt's thread waits for this
    // signal's handlers before it writes the request, so the abort comes first.
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply, sent] {
        if (!std::exchange(*sent, true) || reply->isFinished())
            return;
        reply->setProperty(refusedProperty, true);
        reply->abort();
    });
}

bool resendWasRefused(const QNetworkReply* reply)
{
    return reply->property(refusedProperty).toBool();
}
