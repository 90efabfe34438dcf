/*
 * Runs the buffering, the delayed file writes and the uploads of analytics entries on one thread,
 * so its flags need no lock. An appended entry is buffered and, once enough are held, a batch is
 * marked in flight and posted; the answer settles that batch and may start the next. After
 * finish() nothing is taken or sent, and the thread quits at the last answer or at the deadline,
 * whichever comes first.
 */
#include "telemetry/AnalyticsWorker.h"

#include "net/BackendUrl.h"
#include "net/NoSilentResend.h"
#include "net/TokenStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

AnalyticsWorker::AnalyticsWorker(const QString& bufferPath, std::optional<Upload> upload)
    : m_buffer(bufferPath, "analytics", Refusals::ClientErrors), m_upload(std::move(upload))
{
}

void AnalyticsWorker::append(Entry entry)
{
    if (m_finishing)
        return;
    m_buffer.append(std::move(entry), Analytics::bufferCap);
    writeBufferSoon();
    if (m_buffer.entries().size() >= Analytics::flushThreshold)
        uploadBatch();
}

void AnalyticsWorker::uploadBatch()
{
    if (m_finishing || !m_upload)
        return;
    const auto batch = m_buffer.nextBatch(Analytics::batchSize);
    if (batch.ids.isEmpty())
        return;
    const auto url = backendUrl(m_upload->baseUrl, QStringLiteral("/analytics/ingest"));
    if (!url)
        return;
    // Marked only once there is a URL to send to: entries marked without a request would get no
    // answer to settle them.
    m_buffer.markInFlight(batch.ids);

    QNetworkRequest request(*url);
    request.setRawHeader("content-type", "application/json");
    request.setTransferTimeout(60000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (m_upload->tls)
        request.setSslConfiguration(*m_upload->tls);
    if (isSecureBaseUrl(m_upload->baseUrl) && m_upload->tokens) {
        if (const auto token = m_upload->tokens->currentAuthToken())
            request.setRawHeader("authorization", "Bearer " + token->toUtf8());
    }
    QNetworkReply* reply = sendOnce(network(), request, "POST", batch.body());
    // The ids are kept with the request because the buffer may change before the answer. Without
    // an HTTP answer, such as after a timeout, the status is 0.
    connect(reply, &QNetworkReply::finished, this, [this, reply, ids = batch.ids] {
        reply->deleteLater();
        applyUploadResult(ids, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    });
}

void AnalyticsWorker::applyUploadResult(const QStringList& ids, int status)
{
    if (m_stopped)
        return; // cut off at quit: the entries stay for the next run
    const UploadVerdict verdict = m_buffer.settle(ids, status, "analytics events");
    if (verdict != UploadVerdict::Kept)
        m_writeQueued = false; // the settled buffer was written whole
    // a success sends what else waits
    if (verdict == UploadVerdict::Sent && m_buffer.hasUnsent())
        uploadBatch();
    if (m_finishing && m_buffer.inFlightCount() == 0)
        stopThread(); // the last answer came
}

void AnalyticsWorker::reset()
{
    m_buffer.clear();
    // Keeps a write already queued from creating the deleted file anew.
    m_writeQueued = false;
}

void AnalyticsWorker::finish(QDeadlineTimer deadline)
{
    writePending();
    m_finishing = true;
    if (m_buffer.inFlightCount() == 0) {
        stopThread();
        return;
    }
    // A deadline already past gives 0 and stops the thread at the next turn of its event loop. If
    // the last answer stops it sooner, stopThread() finds m_stopped set and does nothing.
    QTimer::singleShot(std::chrono::milliseconds(deadline.remainingTime()), this, &AnalyticsWorker::stopThread);
}

void AnalyticsWorker::stopThread()
{
    if (m_stopped)
        return;
    // Set before the deletion, so that a reply handler still run by it leaves the buffer alone.
    m_stopped = true;
    delete m_network; // aborts the uploads still in flight
    m_network = nullptr;
    QThread::currentThread()->quit();
}

void AnalyticsWorker::writeBufferSoon()
{
    // Queued behind the steps already waiting: a burst of events is written once,
    // before anything queued after it runs.
    if (m_writeQueued)
        return;
    m_writeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // writePending(), reset() or a settled upload may have cleared the flag meanwhile;
            // then nothing is left to write.
            if (m_writeQueued)
                writeBuffer();
        },
        Qt::QueuedConnection);
}

void AnalyticsWorker::writeBuffer()
{
    m_writeQueued = false;
    m_buffer.write();
}

QNetworkAccessManager* AnalyticsWorker::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}
