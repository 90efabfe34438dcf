#include "telemetry/VoiceAnalytics.h"

#include "net/BackendContext.h"
#include "net/HttpRequest.h"
#include "net/TokenStore.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "telemetry/QueueHandOff.h"
#include "telemetry/TelemetryText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)

namespace {

const QString idKey = QStringLiteral("id");
const QString timestampKey = QStringLiteral("timestamp");
const QString transcriptKey = QStringLiteral("transcript");
const QString actionKey = QStringLiteral("action");
const QString taskTitleKey = QStringLiteral("taskTitle");
const QString methodKey = QStringLiteral("method");
const QString confidenceKey = QStringLiteral("confidence");
const QString resolvedLocallyKey = QStringLiteral("resolvedLocally");
const QString llmFallbackKey = QStringLiteral("llmFallback");
const QString latencyMsKey = QStringLiteral("latencyMs");
const QString transcribeMsKey = QStringLiteral("transcribeMs");
const QString audioBytesKey = QStringLiteral("audioBytes");

bool isInteger(const QJsonValue& value)
{
    return value.isDouble() && value.toDouble() == double(value.toInteger());
}

// Answers that say the batch itself is wrong: sending it again cannot help, and
// kept, it would hold back every newer record.
bool isRejection(int status)
{
    return status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429;
}

QList<VoiceAnalytics::Entry> readBuffer(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    QList<VoiceAnalytics::Entry> entries;
    bool readable = doc.isArray();
    for (const QJsonValue& value : doc.array()) {
        const auto entry = VoiceAnalytics::Entry::fromJson(value.toObject());
        if (!entry) {
            readable = false;
            break;
        }
        entries.append(*entry);
    }
    if (readable)
        return entries;
    qCWarning(lcAnalytics) << "the voice analytics buffer could not be read; starting empty";
    AtomicFile::keepDamagedCopy(path, bytes);
    return {};
}

} // namespace

QJsonObject VoiceAnalytics::Entry::toJson() const
{
    QJsonObject o = uploadForm();
    if (transcribeMs)
        o.insert(transcribeMsKey, *transcribeMs);
    if (audioBytes)
        o.insert(audioBytesKey, *audioBytes);
    return o;
}

std::optional<VoiceAnalytics::Entry> VoiceAnalytics::Entry::fromJson(const QJsonObject& o)
{
    for (const QString& key : {idKey, timestampKey, transcriptKey, actionKey, taskTitleKey, methodKey}) {
        if (!o.value(key).isString())
            return std::nullopt;
    }
    if (!o.value(confidenceKey).isDouble() || !o.value(resolvedLocallyKey).isBool()
        || !o.value(llmFallbackKey).isBool() || !isInteger(o.value(latencyMsKey)))
        return std::nullopt;
    Entry e;
    e.id = o.value(idKey).toString();
    e.timestamp = o.value(timestampKey).toString();
    e.transcript = o.value(transcriptKey).toString();
    e.action = o.value(actionKey).toString();
    e.taskTitle = o.value(taskTitleKey).toString();
    e.method = o.value(methodKey).toString();
    e.confidence = o.value(confidenceKey).toDouble();
    e.resolvedLocally = o.value(resolvedLocallyKey).toBool();
    e.llmFallback = o.value(llmFallbackKey).toBool();
    e.latencyMs = o.value(latencyMsKey).toInteger();
    if (isInteger(o.value(transcribeMsKey)))
        e.transcribeMs = o.value(transcribeMsKey).toInteger();
    if (isInteger(o.value(audioBytesKey)))
        e.audioBytes = o.value(audioBytesKey).toInteger();
    return e;
}

QJsonObject VoiceAnalytics::Entry::uploadForm() const
{
    return QJsonObject{{idKey, id},
                       {timestampKey, timestamp},
                       {transcriptKey, transcript},
                       {actionKey, action},
                       {taskTitleKey, taskTitle},
                       {methodKey, method},
                       {confidenceKey, confidence},
                       {resolvedLocallyKey, resolvedLocally},
                       {llmFallbackKey, llmFallback},
                       {latencyMsKey, latencyMs}};
}

VoiceAnalytics::VoiceAnalytics(const QString& bufferPath, QObject* parent)
    : VoiceAnalytics(bufferPath, nullptr, parent)
{
}

VoiceAnalytics::VoiceAnalytics(const QString& bufferPath, const BackendContext* backend, QObject* parent)
    : QObject(parent), m_bufferPath(bufferPath), m_backend(backend), m_buffer(readBuffer(bufferPath))
{
}

void VoiceAnalytics::record(Entry entry)
{
    if (entry.action == u"none")
        entry.method = QStringLiteral("ignored");
    entry.id = TelemetryText::newId();
    const QDateTime now = m_backend && m_backend->clock ? m_backend->clock->now() : QDateTime::currentDateTimeUtc();
    entry.timestamp = TelemetryText::timestamp(now);
    m_totalCalls += 1;
    m_localResolved += entry.resolvedLocally ? 1 : 0;
    m_llmCalls += entry.llmFallback ? 1 : 0;
    m_buffer.append(std::move(entry));
    if (m_buffer.size() > bufferCap)
        m_buffer.remove(0, m_buffer.size() - bufferCap);
    writeBuffer();
    if (m_buffer.size() >= flushThreshold)
        flush();
}

void VoiceAnalytics::flush()
{
    QJsonArray events;
    QStringList ids;
    for (const Entry& entry : std::as_const(m_buffer)) {
        if (m_inFlight.contains(entry.id))
            continue;
        events.append(entry.uploadForm());
        ids.append(entry.id);
        if (ids.size() == batchSize)
            break;
    }
    if (ids.isEmpty() || !m_backend)
        return;
    const auto url = m_backend->url(QStringLiteral("/analytics/voice"));
    if (!url)
        return;
    const auto token = m_backend->tokens ? m_backend->tokens->currentAuthToken() : std::nullopt;
    if (!token || !m_backend->isSecure())
        return;

    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.setHeader("content-type", "application/json");
    request.setHeader("authorization", "Bearer " + token->toUtf8());
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("events"), events}}).toJson(QJsonDocument::Compact);
    for (const QString& id : std::as_const(ids))
        m_inFlight.insert(id);

    [](QPointer<VoiceAnalytics> self, const BackendContext& ctx, HttpRequest request, QStringList ids) -> QCoro::Task<> {
        const HttpResult result = co_await sendRequest(ctx, std::move(request));
        if (!self)
            co_return;
        self->applyUploadResult(ids, result ? result.value().status : result.error().status.value_or(0));
    }(this, *m_backend, std::move(request), ids);
}

void VoiceAnalytics::applyUploadResult(const QStringList& ids, int status)
{
    for (const QString& id : ids)
        m_inFlight.remove(id);
    const bool accepted = status >= 200 && status <= 299;
    if (!accepted && !isRejection(status))
        return; // kept for the next flush
    if (!accepted)
        qCWarning(lcAnalytics) << "the backend refused" << ids.size() << "voice records with status" << status
                               << "; they are dropped";
    const QSet<QString> sent(ids.cbegin(), ids.cend());
    m_buffer.removeIf([&](const Entry& entry) { return sent.contains(entry.id); });
    writeBuffer();
}

void VoiceAnalytics::reset()
{
    if (QThread::currentThread() != thread()) {
        postStep(this, [this] { reset(); }); // dropped with this object
        return;
    }
    m_buffer.clear();
    m_inFlight.clear();
    AtomicFile::remove(m_bufferPath);
    m_totalCalls = 0;
    m_localResolved = 0;
    m_llmCalls = 0;
}

void VoiceAnalytics::writeBuffer()
{
    QJsonArray array;
    for (const Entry& entry : std::as_const(m_buffer))
        array.append(entry.toJson());
    AtomicFile::write(m_bufferPath, QJsonDocument(array).toJson(QJsonDocument::Compact));
}
