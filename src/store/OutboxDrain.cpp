// Sending the queue: one operation at a time, head first, and what each answer
// does to the operation and to the queue.
#include "store/OutboxDrain.h"

#include "net/BackendUrl.h"
#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "platform/SystemEvents.h"
#include "platform/UserDefaults.h"
#include "store/OutboxRows.h"
#include "store/SuppressionWindow.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFuture>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>

Q_DECLARE_LOGGING_CATEGORY(lcOutbox)

using namespace std::chrono_literals;

namespace {

// The path's last segment is the id (ids are percent-encoded in paths).
bool pathNames(const QString& path, const QString& id)
{
    for (const QString& form : {id, pathSegment(id)}) {
        if (path.size() > form.size() && path.endsWith(form) && path.at(path.size() - form.size() - 1) == u'/')
            return true;
    }
    return false;
}

// How every body that files its record under a project (a task's, a term's) names it.
struct FiledUnder
{
    std::optional<QString> tagId;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit) { visit("tagId", r.tagId); }
};

std::optional<QString> projectOf(const QJsonObject& body)
{
    FiledUnder filed;
    JsonFields::readInto(filed, body);
    return filed.tagId;
}

// The body files its record under the project `tagId` and names it nowhere else.
bool filesUnderOnly(const QByteArray& body, const QString& tagId)
{
    QJsonObject object = QJsonDocument::fromJson(body).object();
    if (projectOf(object) != tagId)
        return false;
    for (const QString& key : JsonFields::body(FiledUnder{}).keys())
        object.remove(key);
    return !QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)).contains(tagId);
}

// Everything queued that names a dropped create, and, through the ids of the
// creates among them, whatever names those. A record filed under a refused
// project is no reason to lose it, with the time tracked on it: it goes out as
// it is, still naming the project, as it stays here.
QList<OutboxOp> takeDependents(QList<OutboxOp>& ops, const OutboxOp& dropped)
{
    QList<OutboxOp> dependents;
    const QString& droppedEntityId = dropped.entityId;
    if (droppedEntityId.isEmpty())
        return dependents; // an empty id would match every operation
    const QString refusedProject = dropped.path == QLatin1String("/tags") ? droppedEntityId : QString();
    QStringList droppedIds{droppedEntityId};
    QSet<QString> taken;
    bool found = true;
    while (found) {
        found = false;
        for (const OutboxOp& op : std::as_const(ops)) {
            if (taken.contains(op.id))
                continue;
            const QString bodyText = op.body ? QString::fromUtf8(*op.body) : QString();
            const bool depends = std::any_of(droppedIds.cbegin(), droppedIds.cend(), [&](const QString& id) {
                if (pathNames(op.path, id))
                    return true;
                if (!op.body || !bodyText.contains(id))
                    return false;
                return id != refusedProject || !filesUnderOnly(*op.body, id);
            });
            if (!depends)
                continue;
            dependents.append(op);
            taken.insert(op.id);
            found = true;
            if (op.method == QLatin1String("POST") && !op.entityId.isEmpty() && !droppedIds.contains(op.entityId))
                droppedIds.append(op.entityId);
        }
    }
    ops.removeIf([&](const OutboxOp& op) { return taken.contains(op.id); });
    return dependents;
}

std::optional<OutboxOp> withoutTag(const OutboxOp& op)
{
    if (!op.body)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*op.body, &error);
    if (!doc.isObject())
        return std::nullopt;
    QJsonObject object = doc.object();
    if (!projectOf(object))
        return std::nullopt;
    const QJsonObject unfiled = JsonFields::body(FiledUnder{}); // the project as null
    for (auto it = unfiled.begin(); it != unfiled.end(); ++it)
        object.insert(it.key(), it.value());
    OutboxOp copy = op;
    copy.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    copy.serverFailures = 0;
    copy.serverFailingSince.reset();
    copy.droppedTag = true;
    return copy;
}

qsizetype indexOfOp(const QList<OutboxOp>& ops, const QString& id)
{
    for (qsizetype i = 0; i < ops.size(); ++i)
        if (ops[i].id == id)
            return i;
    return -1;
}

// The head's run of server errors is over once an operation was delivered.
void resetHeadFailures(QList<OutboxOp>& ops)
{
    if (ops.isEmpty())
        return;
    ops.first().serverFailures = 0;
    ops.first().serverFailingSince.reset();
}

} // namespace

OutboxDrain::OutboxDrain(Queue queue, const Dependencies& deps, QObject* parent)
    : QObject(parent), m_queue(std::move(queue)), m_deps(deps), m_onUnauthorized(deps.onUnauthorized),
      m_send(deps.backend, deps.readToken, m_closing)
{
    if (m_deps.systemEvents)
        connect(m_deps.systemEvents, &SystemEvents::didBecomeActive, this, &OutboxDrain::kick);
}

OutboxDrain::~OutboxDrain()
{
    m_closing->cancel();
    if (m_retryTimer)
        m_deps.clock->cancel(m_retryTimer);
}

void OutboxDrain::setPaused(bool paused)
{
    m_paused = paused;
    if (!paused)
        kick();
}

void OutboxDrain::kick()
{
    if (m_draining || m_queue.ops.isEmpty() || m_paused || (!m_deps.backend && !m_deps.readToken))
        return;
    if (m_retryTimer) {
        m_deps.clock->cancel(m_retryTimer);
        m_retryTimer = 0;
    }
    flushAndWait(); // runs on by itself; nobody needs to wait for it here
}

QCoro::Task<> OutboxDrain::flushAndWait()
{
    if (m_draining) {
        co_await qCoro(this, &OutboxDrain::drainPassEnded);
        co_return;
    }
    QPointer<OutboxDrain> self(this);
    m_draining = true;
    co_await runPass();
    if (!self || m_closing->isCancelled())
        co_return;
    m_draining = false;
    Q_EMIT drainPassEnded();
    // Go on with what was queued meanwhile, unless the session is the one that was
    // just refused (the session-expiry step normally removes it; never hammer the server).
    const std::optional<QString> token = m_send.currentToken();
    if (!m_queue.ops.isEmpty() && token && token != m_refusedToken && !m_retryTimer)
        kick();
}

QCoro::Task<> OutboxDrain::runPass()
{
    QPointer<OutboxDrain> self(this);
    m_refusedToken.reset();
    while (!m_queue.ops.isEmpty() && !m_paused) {
        const OutboxOp sent = m_queue.ops.first();
        const QString from = m_queue.rows.collection();
        const std::optional<QString> token = m_send.currentToken();
        if (!token)
            break; // waits, unparked, for the next kick
        if (m_deps.suppression)
            m_deps.suppression->suppressFor(8s);
        if (!m_deps.defaults->isFlushed(m_queue.rows.queuedMark())) {
            co_await untilQueuedOnDisk();
            if (!self || m_closing->isCancelled())
                co_return;
            continue; // the queue may have changed meanwhile
        }
        const SendOutcome outcome = co_await m_send.send(sent, *token);
        if (!self || m_closing->isCancelled())
            co_return; // the queue went meanwhile (its end wakes the send at once)
        if (outcome.kind == SendOutcome::Success && from != m_queue.rows.collection())
            forgetDelivered(from, sent.id);
        if (!applyOutcome(sent, *token, outcome))
            break;
    }
    endDrainPass();
}

// Not an await of the signal itself: it comes after every flush, and a second one
// before the first was taken would wake a wait that is over. The wait ends once;
// with the queue gone, it ends cancelled.
QCoro::Task<> OutboxDrain::untilQueuedOnDisk()
{
    UserDefaults* defaults = m_deps.defaults;
    const quint64 mark = m_queue.rows.queuedMark();
    if (defaults->isFlushed(mark))
        co_return;
    auto onDisk = std::make_shared<QPromise<void>>();
    onDisk->start();
    const QFuture<void> done = onDisk->future();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(defaults, &UserDefaults::flushEnded, this, [defaults, mark, onDisk, connection] {
        if (!defaults->isFlushed(mark))
            return;
        QObject::disconnect(*connection);
        onDisk->finish();
    });
    co_await done;
}

// The queue may have changed while the request was in flight (new operations,
// a clear, a re-bind that put other operations in front): the answer applies to
// the operation that was sent, found by its id, wherever it now stands.
bool OutboxDrain::applyOutcome(const OutboxOp& sent, const QString& token, const SendOutcome& outcome)
{
    qCDebug(lcOutbox) << sent.method << sent.path << "answered" << outcome.kind << outcome.status;
    switch (outcome.kind) {
    case SendOutcome::Success: {
        const qsizetype at = indexOfOp(m_queue.ops, sent.id);
        if (at >= 0)
            m_queue.ops.removeAt(at);
        resetHeadFailures(m_queue.ops);
        m_queue.changed();
        m_parkedDelay = 5.0;
        m_status.setParkedReason(std::nullopt);
        m_status.setLastRejection(std::nullopt);
        return true;
    }
    case SendOutcome::Unauthorized:
        m_refusedToken = token;
        // Paused, the session is being ended on purpose (a sign-out, a deletion):
        // a send that was in flight and is now refused must not end it a second
        // time. Should the session stay, resuming sends the operation again.
        if (m_onUnauthorized && !m_paused)
            m_onUnauthorized(token);
        return false;
    case SendOutcome::Offline: park(offlineReason); return false;
    case SendOutcome::ServerError: return applyServerError(sent);
    case SendOutcome::Rejected: applyRejection(sent, outcome.status); return true;
    }
    return false;
}

bool OutboxDrain::applyServerError(const OutboxOp& sent)
{
    const qsizetype at = indexOfOp(m_queue.ops, sent.id);
    if (at < 0) {
        park(serverErrorReason);
        return false;
    }
    OutboxOp& op = m_queue.ops[at];
    const QDateTime now = m_deps.clock->now();
    op.serverFailures += 1;
    if (!op.serverFailingSince)
        op.serverFailingSince = now;
    if (op.serverFailingSince->msecsTo(now) > 86400 * 1000) {
        qCWarning(lcOutbox) << "skipping" << op.method << op.path << "after more than a day of server errors";
        m_queue.ops.removeAt(at);
        m_queue.changed();
        m_status.setLastRejection(skippedMessage);
        return true;
    }
    m_queue.changed();
    park(serverErrorReason);
    return false;
}

void OutboxDrain::applyRejection(const OutboxOp& sent, int status)
{
    const qsizetype at = indexOfOp(m_queue.ops, sent.id);
    if (at < 0)
        return;

    // Already gone, or already there: our ids are made here, so a conflicting create
    // is an earlier send of this one whose answer was lost.
    const bool delivered = (sent.method == QLatin1String("DELETE") && status == 404)
                           || (sent.method == QLatin1String("POST") && status == 409 && !sent.entityId.isEmpty());
    if (delivered) {
        m_queue.ops.removeAt(at);
        m_queue.changed();
        m_parkedDelay = 5.0;
        m_status.setParkedReason(std::nullopt);
        return;
    }

    if (status == 400 && sent.path.startsWith(QLatin1String("/tasks")) && !sent.droppedTag) {
        // The project may be gone on the server: send it again at once without it.
        if (std::optional<OutboxOp> retry = withoutTag(sent)) {
            m_queue.ops[at] = std::move(*retry);
            m_queue.changed();
            return;
        }
    }

    qCWarning(lcOutbox) << "the server refused" << sent.method << sent.path << "with" << status << "; dropping it";
    const OutboxOp dropped = m_queue.ops.takeAt(at);
    QList<OutboxOp> dependents;
    if (dropped.method == QLatin1String("POST"))
        dependents = takeDependents(m_queue.ops, dropped);
    m_queue.changed();
    m_parkedDelay = 5.0;
    m_status.setParkedReason(std::nullopt);
    m_status.setLastRejection(rejectedMessage);
    if (m_onOpDropped) {
        // the callback may change the queue; it gets copies
        const auto callback = m_onOpDropped;
        for (const OutboxOp& op : dependents)
            callback(op);
        callback(dropped);
    }
}

// The queue was switched while the operation was on its way (a sign-out, another
// user): it is delivered, so it leaves the queue it was sent from.
void OutboxDrain::forgetDelivered(const QString& collection, const QString& opId)
{
    if (indexOfOp(m_queue.ops, opId) >= 0)
        return; // it came along into the current queue, whose save removes it
    const UserDefaults::Group group(*m_deps.defaults);
    if (!m_deps.defaults->removeRow(collection, opId))
        qCWarning(lcOutbox) << "cannot remove the delivered operation" << opId << "from" << collection;
}

void OutboxDrain::park(const QString& reason)
{
    m_status.setParkedReason(reason);
    if (m_retryTimer)
        m_deps.clock->cancel(m_retryTimer);
    const double delay = m_parkedDelay;
    m_parkedDelay = std::min(2 * delay, 60.0);
    m_retryTimer = m_deps.clock->schedule(std::chrono::milliseconds(qint64(delay * 1000)), this, [this] {
        m_retryTimer = 0;
        kick();
    });
}

void OutboxDrain::endDrainPass()
{
    SuppressionWindow* window = m_deps.suppression;
    if (!window)
        return;
    window->suppressFor(3s);
    m_deps.clock->schedule(3s, window, [window] { window->endSuppression(); });
}
