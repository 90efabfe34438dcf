#include "net/NoSilentResend.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstring>
#include <memory>

namespace {

constexpr char refusedProperty[] = "pendro.resendRefused";

// Reads its bytes once: Qt rewinds a body only to send it again.
class SentOnceBody : public QIODevice
{
public:
    explicit SentOnceBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(ReadOnly | Unbuffered); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64) override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(m_bytes.size()) - m_pos);
        if (n <= 0)
            return m_pos >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

} // namespace

QNetworkReply* sendOnce(QNetworkAccessManager* network, QNetworkRequest request, const QByteArray& method,
                        QByteArray body)
{
    auto* device = new SentOnceBody(std::move(body));
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // A GET's empty body goes out as "Content-Length: 0" at most.
    if (method != "GET")
        request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
    QNetworkReply* reply = network->sendCustomRequest(request, method, device);
    device->setParent(reply);
    refuseSilentResends(reply);
    return reply;
}

void refuseSilentResends(QNetworkReply* reply)
{
    // Whether the request went out on a connection: told for a request with a body,
    // and by a connection already set up for this one.
    auto sent = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [sent] { *sent = true; });
    // A followed redirect is a new request of its own.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [sent] { *sent = false; });
    // A handshake after that belongs to Qt's resend. Qt's thread waits for this
    // signal's handlers before it goes on, so the abort mostly comes first.
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply, sent] {
        if (!std::exchange(*sent, true) || reply->isFinished())
            return;
        reply->setProperty(refusedProperty, true);
        reply->abort();
    });
}

bool resendWasRefused(const QNetworkReply* reply)
{
    return reply->property(refusedProperty).toBool() || reply->error() == QNetworkReply::ContentReSendError;
}
