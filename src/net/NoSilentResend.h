#pragma once

#include <QByteArray>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Qt's HTTP/1 channel sends a request again by itself, up to twice, when its
// connection closes before any answer: uncounted attempts with no back-off. Every
// attempt must be ours, so that our retry decides when to try again.
//
// `sendOnce` sends a request with a body that Qt cannot rewind (a GET's is empty):
// Qt rewinds the body before it resends, this one refuses, and Qt ends the reply
// with an error instead. A custom verb keeps Qt from adding a form content type to
// a POST. (A redirect that keeps the method, 307 or 308, rewinds the body too, so
// it fails the same way; one that turns the request into a GET is followed.)
QNetworkReply* sendOnce(QNetworkAccessManager* network, QNetworkRequest request, const QByteArray& method,
                        QByteArray body = {});
// For a request Qt may follow redirects of (the change stream), a second connection
// coming up for it cuts it off instead, mostly before the resend is written;
// `resendWasRefused` then tells why the reply ended as aborted.
void refuseSilentResends(QNetworkReply* reply);
bool resendWasRefused(const QNetworkReply* reply);
