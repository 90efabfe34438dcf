/*
 * Stamps each voice command, stores it in the file-backed buffer and, once enough are buffered,
 * uploads a batch of them. A batch is marked in flight before its request starts; the answer then
 * settles it, which either removes its records or frees them for a later flush. Each settling
 * emits uploadSettled, which the wait at quit uses to see when nothing is in flight.
 */
#include "telemetry/VoiceAnalytics.h"

#include "net/BackendContext.h"
#include "net/HttpRequest.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "telemetry/QueueHandOff.h"
#include "telemetry/TelemetryText.h"
#include "voice/parse/VoiceAction.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>
#include <QTimer>

VoiceAnalytics::VoiceAnalytics(const QString& bufferPath, QObject* parent) : VoiceAnalytics(bufferPath, nullptr, parent)
{
}

VoiceAnalytics::VoiceAnalytics(const QString& bufferPath, const BackendContext* backend, QObject* parent)
    : QObject(parent), m_backend(backend), m_buffer(bufferPath, "voice analytics", Refusals::None)
{
}

void VoiceAnalytics::record(VoiceCommandRecord entry)
{
    // An action that maps to None is stored as "ignored", whatever method the caller gave.
    if (voiceActionFrom(entry.action) == VoiceAction::None)
        entry.method = QStringLiteral("ignored");
    entry.id = TelemetryText::newId();
    const QDateTime now = m_backend && m_backend->clock ? m_backend->clock->now() : QDateTime::currentDateTimeUtc();
    entry.timestamp = TelemetryText::timestamp(now);
    m_totalCalls += 1;
    m_localResolved += entry.resolvedLocally ? 1 : 0;
    m_llmCalls += entry.llmFallback ? 1 : 0;
    m_buffer.append(std::move(entry), bufferCap);
    m_buffer.write();
    if (m_buffer.entries().size() >= flushThreshold)
        flush();
}

void VoiceAnalytics::flush()
{
    const auto batch = m_buffer.nextBatch(batchSize);
    if (batch.ids.isEmpty() || !m_backend)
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
    request.body = batch.body();
    // Marked only after every check has passed, so an early return leaves the records free. With
    // 250 buffered and 200 marked here, a second flush takes the other 50.
    m_buffer.markInFlight(batch.ids);

    // Values travel as parameters, which the coroutine's frame keeps; captures would die with the
    // temporary lambda. The context stays a reference, so it must outlive the upload.
    [](QPointer<VoiceAnalytics> self, const BackendContext& ctx, HttpRequest request,
       QStringList ids) -> QCoro::Task<> {
        const HttpResult result = co_await sendRequest(ctx, std::move(request));
        if (!self)
            co_return;
        // A failure without a status counts as 0, which keeps the batch.
        self->m_buffer.settle(ids, result ? result.value().status : result.error().status.value_or(0), "voice records");
        Q_EMIT self->uploadSettled();
    }(this, *m_backend, std::move(request), batch.ids);
}

void VoiceAnalytics::finishUploads(QDeadlineTimer deadline)
{
    // With nothing in flight no signal would come, and the loop would run until the deadline.
    if (m_buffer.inFlightCount() == 0)
        return;
    QEventLoop loop;
    connect(this, &VoiceAnalytics::uploadSettled, &loop, [&] {
        if (m_buffer.inFlightCount() == 0)
            loop.quit();
    });
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())), &loop,
                       &QEventLoop::quit);
    loop.exec();
}

void VoiceAnalytics::reset()
{
    if (QThread::currentThread() != thread()) {
        postStep(this, [this] { reset(); }); // dropped with this object
        return;
    }
    m_buffer.clear();
    m_totalCalls = 0;
    m_localResolved = 0;
    m_llmCalls = 0;
}
