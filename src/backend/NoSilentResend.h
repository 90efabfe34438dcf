#pragma once

class QNetworkReply;

// Qt's HTTP/1 channel sends a request again by itself, up to twice, when its
// connection closes before any answer: uncounted attempts with no back-off. This
// cuts such a resend off as its new connection comes up, before the request goes
// out again; the reply then ends as aborted and `resendWasRefused` tells why, so
// that the caller's own retry decides when to try again. Qt tells nothing of a
// request without a body sent on a connection it kept from an earlier request:
// the resend of such a one is not seen.
void refuseSilentResends(QNetworkReply* reply);
bool resendWasRefused(const QNetworkReply* reply);
