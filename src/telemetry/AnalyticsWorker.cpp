#include "telemetry/AnalyticsWorker.h"

#include "net/BackendUrl.h"
#include "net/NoSilentResend.h"
#include "net/TokenStore.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

Q_LOGGING_CATEGORY(lcAnalytics, "pendro.analytics", QtInfoMsg)

AnalyticsWorker::AnalyticsWorker(const QString& bufferPath, QList<Entry> buffer, std::optional<Upload> upload)
    : m_path(bufferPath), m_buffer(std::move(buffer)), m_upload(std::move(upload))
{
}

QList<AnalyticsWorker::Entry> AnalyticsWorker::readBuffer(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    QList<Entry> entries;
    bool readable = doc.isArray();
    for (const QJsonValue& value : doc.array()) {
        const auto entry = Entry::fromJson(value.toObject());
        if (!entry) {
            readable = false;
            break;
        }
        entries.append(*entry);
    }
    if (readable)
        return entries;
    // The next write replaces the file; what it held is kept first.
    qCWarning(lcAnalytics) << "the analytics buffer could not be read; starting empty";
    AtomicFile::keepDamagedCopy(path, bytes);
    return {};
}

void AnalyticsWorker::append(Entry entry)
{
    if (m_finishing)
        return;
    m_buffer.append(std::move(entry));
    if (m_buffer.size() > Analytics::bufferCap)
        m_buffer.remove(0, m_buffer.size() - Analytics::bufferCap);
    writeBufferSoon();
    if (m_buffer.size() >= Analytics::flushThreshold)
        uploadBatch();
}

void AnalyticsWorker::uploadBatch()
{
    if (m_finishing || !m_upload)
        return;
    QJsonArray events;
    QStringList ids;
    for (const Entry& entry : std::as_const(m_buffer)) {
        if (m_inFlight.contains(entry.id))
            continue;
        events.append(entry.uploadForm());
        ids.append(entry.id);
        if (ids.size() == Analytics::batchSize)
            break;
    }
    if (ids.isEmpty())
        return;
    const auto url = backendUrl(m_upload->baseUrl, QStringLiteral("/analytics/ingest"));
    if (!url)
        return;
    for (const QString& id : std::as_const(ids))
        m_inFlight.insert(id);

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
    QNetworkReply* reply = sendOnce(network(), request, "POST",
                                    QJsonDocument(QJsonObject{{QStringLiteral("events"), events}}).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, ids] {
        reply->deleteLater();
        applyUploadResult(ids, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    });
}

void AnalyticsWorker::applyUploadResult(const QStringList& ids, int status)
{
    if (m_finishing)
        return; // cut off at quit: the entries stay for the next run
    for (const QString& id : ids)
        m_inFlight.remove(id);
    const bool accepted = status >= 200 && status <= 299;
    const bool rejected = status >= 400 && status <= 499 && status != 401 && status != 429;
    if (!accepted && !rejected)
        return; // kept for the next attempt
    const QSet<QString> sent(ids.cbegin(), ids.cend());
    m_buffer.removeIf([&](const Entry& entry) { return sent.contains(entry.id); });
    writeBuffer();
    if (rejected) {
        qCWarning(lcAnalytics) << "the backend refused" << ids.size() << "analytics events with status" << status;
        return;
    }
    const bool pending = std::any_of(m_buffer.cbegin(), m_buffer.cend(),
                                     [&](const Entry& entry) { return !m_inFlight.contains(entry.id); });
    if (pending)
        uploadBatch();
}

void AnalyticsWorker::reset()
{
    m_buffer.clear();
    m_inFlight.clear();
    m_writeQueued = false;
    AtomicFile::remove(m_path);
}

void AnalyticsWorker::finish()
{
    writePending();
    m_finishing = true;
    delete m_network; // aborts the uploads in flight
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
    QMetaObject::invokeMethod(this, [this] {
        if (m_writeQueued)
            writeBuffer();
    }, Qt::QueuedConnection);
}

void AnalyticsWorker::writeBuffer()
{
    m_writeQueued = false;
    QJsonArray array;
    for (const Entry& entry : std::as_const(m_buffer))
        array.append(entry.toJson());
    AtomicFile::write(m_path, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QNetworkAccessManager* AnalyticsWorker::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}
