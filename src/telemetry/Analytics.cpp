/*
 * Builds product-analytics entries on the caller's thread and posts them to a worker on its own
 * low-priority thread, where they are buffered, written to file and uploaded in the order posted.
 * The ids, the region and the app version are settled in the constructor and copied into each
 * entry. The inspection calls post a step too, but wait for it to run. Stopping clears the worker
 * pointer, after which logging does nothing and the inspection calls give empty results.
 */
#include "telemetry/Analytics.h"

#include "platform/JsonFields.h"

#include "net/BackendContext.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "telemetry/AnalyticsWorker.h"
#include "telemetry/QueueHandOff.h"
#include "telemetry/TelemetryText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QThread>

#include <future>

Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)

namespace {

std::optional<QString> localeRegion()
{
    const QLocale::Territory territory = QLocale::system().territory();
    if (territory == QLocale::AnyTerritory)
        return std::nullopt;
    return QLocale::territoryToCode(territory);
}

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Runs `step` on the worker's thread, after everything queued before it.
template <typename Step> void post(AnalyticsWorker* worker, Step step)
{
    postStep(worker, std::move(step));
}

// The same, returning once it ran.
template <typename Step> void postAndWait(AnalyticsWorker* worker, Step step)
{
    // The posted step holds references to this stack frame, which stay valid because the call
    // waits until the step has run. On the worker's own thread that wait would never end.
    std::promise<void> ran;
    post(worker, [&] {
        step();
        ran.set_value();
    });
    ran.get_future().wait();
}

} // namespace

// Earlier builds wrote the anonymous id under its settings key's name; their
// entries still go out.
std::optional<Analytics::Entry> Analytics::Entry::fromJson(const QJsonObject& stored)
{
    const QString anonId = QStringLiteral("anonId");
    // Only an entry with the old key and without the new one is rewritten; take() below hands over
    // the value and removes the old key in one go.
    if (stored.contains(anonId) || !stored.contains(SettingsKeys::analyticsAnonId))
        return JsonFields::read<Entry>(stored);
    QJsonObject o = stored;
    o.insert(anonId, o.take(SettingsKeys::analyticsAnonId));
    return JsonFields::read<Entry>(o);
}

QJsonObject Analytics::Entry::uploadForm() const
{
    QJsonObject o = JsonFields::toObject(JsonFields::toJson(*this));
    o.remove(QStringLiteral("propsJSON"));
    // Stored text {"a":1} goes out as props holding a = 1. Text that is not a JSON object leaves
    // props out, and the event is still sent.
    if (!propsJSON.isEmpty()) {
        const QJsonDocument props = QJsonDocument::fromJson(propsJSON.toUtf8());
        if (props.isObject())
            o.insert(QStringLiteral("props"), props.object());
    }
    return o;
}

Analytics::Analytics(const QString& bufferPath, QObject* parent) : Analytics(Dependencies{bufferPath}, parent) {}

Analytics::Analytics(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_sessionId(TelemetryText::newId()), m_region(localeRegion()),
      m_appVersion(nonEmpty(deps.appVersion.isEmpty() ? QCoreApplication::applicationVersion() : deps.appVersion))
{
    if (deps.defaults)
        m_anonId = deps.defaults->string(SettingsKeys::analyticsAnonId).value_or(QString());
    if (m_anonId.isEmpty()) {
        m_anonId = TelemetryText::newId();
        if (deps.defaults)
            deps.defaults->setString(SettingsKeys::analyticsAnonId, m_anonId);
    }

    std::optional<AnalyticsWorker::Upload> upload;
    if (deps.backend)
        upload = AnalyticsWorker::Upload{deps.backend->baseUrl, deps.backend->tokens, deps.backend->tls};
    m_worker = new AnalyticsWorker(deps.bufferPath, std::move(upload));
    // Without a parent: stop() may have to leave the thread running, and a parent would delete it
    // along with the recorder. The worker has none either, since Qt does not move an object with a
    // parent to another thread.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("product-analytics"));
    m_worker->moveToThread(m_thread);
    // The worker is deleted on its own thread as that thread ends, so stop() deletes only the
    // QThread.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start(QThread::LowPriority);
}

Analytics::~Analytics()
{
    stop();
}

bool Analytics::stop(std::chrono::milliseconds limit)
{
    if (!m_thread)
        return true;
    // The deadline starts here, so steps still queued ahead of finish() use up part of it. With
    // the default limit of 2 s the wait below lasts at most 3 s.
    post(m_worker, [worker = m_worker, deadline = QDeadlineTimer(limit)] { worker->finish(deadline); });
    // the worker itself cuts off what is in flight at the deadline; this is the time to do so
    const bool stopped = m_thread->wait(QDeadlineTimer(limit + std::chrono::seconds(1)));
    if (stopped) {
        delete m_thread;
    } else {
        // Deleting a running thread would end the process; it is left to the exit.
        qCWarning(lcAnalytics) << "the analytics worker did not stop in time";
    }
    m_thread = nullptr;
    m_worker = nullptr;
    return stopped;
}

void Analytics::log(const QString& event, const QJsonObject& props)
{
    if (!m_worker)
        return;
    // The entry is built before posting, so its time is that of the call, however long the queue
    // is.
    post(m_worker, [worker = m_worker, entry = newEntry(event, props)]() mutable { worker->append(std::move(entry)); });
}

void Analytics::logWhenMade(const QString& event, std::function<std::optional<QJsonObject>()> make)
{
    if (!m_worker)
        return;
    // Stamped with a copy: the recorder may be gone by the time the entry is made.
    post(m_worker, [worker = m_worker, stamp = newEntry(event, {}), make = std::move(make)]() mutable {
        const std::optional<QJsonObject> props = make();
        if (!props)
            return;
        // The entry's time becomes the moment its properties were ready; its id and session stay
        // as stamped at the call.
        stamp.ts = TelemetryText::timestamp(QDateTime::currentDateTimeUtc());
        stamp.propsJSON = propsText(*props);
        worker->append(std::move(stamp));
    });
}

QString Analytics::propsText(const QJsonObject& props)
{
    return props.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(props).toJson(QJsonDocument::Compact));
}

Analytics::Entry Analytics::newEntry(const QString& event, const QJsonObject& props) const
{
    return Entry{TelemetryText::newId(),
                 TelemetryText::timestamp(QDateTime::currentDateTimeUtc()),
                 QStringLiteral("macos"),
                 TelemetryText::cut(event, eventNameLimit),
                 propsText(props),
                 m_anonId,
                 m_sessionId,
                 m_region,
                 m_appVersion};
}

void Analytics::flush()
{
    if (m_worker)
        post(m_worker, [worker = m_worker] { worker->uploadBatch(); });
}

void Analytics::reset()
{
    if (m_worker)
        post(m_worker, [worker = m_worker] { worker->reset(); });
}

QList<Analytics::Entry> Analytics::buffered() const
{
    QList<Entry> out;
    if (m_worker)
        postAndWait(m_worker, [&] {
            // Writes a waiting burst first, then copies the list on the worker's thread while the
            // caller is blocked.
            m_worker->writePending();
            out = m_worker->buffer();
        });
    return out;
}

qsizetype Analytics::bufferedCount() const
{
    return buffered().size();
}

qsizetype Analytics::inFlightCount() const
{
    qsizetype count = 0;
    if (m_worker)
        postAndWait(m_worker, [&] { count = m_worker->inFlightCount(); });
    return count;
}
