#pragma once

#include <QByteArray>

class QIODevice;
class QNetworkReply;

// Qt's HTTP/1 channel sends a request again by itself, up to twice, when its
// connection closes before any answer: uncounted attempts with no back-off. Every
// attempt must be ours, so that our retry decides when to try again.
//
// A request with a body goes out as `sentOnceBody`: Qt rewinds the body before it
// resends, and this one refuses, so Qt ends the reply with an error instead.
QIODevice* sentOnceBody(QByteArray bytes);
// A request without one (a GET) is cut off as its new connection comes up;
// `resendWasRefused` then tells why the reply ended as aborted. Qt tells nothing of
// such a request sent on a connection kept from an earlier one: its resend is not seen.
void refuseSilentResends(QNetworkReply* reply);
bool resendWasRefused(const QNetworkReply* reply);
