#include "store/SyncOutbox.h"

#include "platform/Clock.h"
#include "platform/SettingsKeys.h"
#include "platform/SystemEvents.h"
#include "platform/UserDefaults.h"
#include "store/DateUtils.h"
#include "store/Records.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcOutbox, "pendro.outbox", QtInfoMsg)

using namespace std::chrono_literals;

SyncOutbox::SyncOutbox(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps)
{
    Q_ASSERT(m_deps.defaults && m_deps.clock);
    m_onUnauthorized = m_deps.onUnauthorized;
    connect(m_deps.defaults, &UserDefaults::groupEnded, this, &SyncOutbox::settle);
    open(storedUserId());
    write(); // rows that could not be read go aside, an old file's operations come in
    if (m_deps.systemEvents)
        connect(m_deps.systemEvents, &SystemEvents::didBecomeActive, this, &SyncOutbox::kick);
}

SyncOutbox::~SyncOutbox()
{
    m_closing->cancel();
    if (m_retryTimer)
        m_deps.clock->cancel(m_retryTimer);
    if (m_rejectionClearTimer)
        m_deps.clock->cancel(m_rejectionClearTimer);
}

QString SyncOutbox::storedUserId() const
{
    return m_deps.defaults->string(SettingsKeys::authUserId).value_or(QString());
}

QSet<QString> SyncOutbox::pendingEntityIds() const
{
    QSet<QString> ids;
    ids.reserve(m_ops.size());
    for (const Op& op : m_ops)
        ids.insert(op.entityId);
    return ids;
}

SyncOutbox::ChangeMark SyncOutbox::markChanges()
{
    ChangeMark mark;
    mark.m_outbox = this;
    mark.m_queued = pendingEntityIds();
    mark.m_count = m_queuedCount;
    ++m_marks[m_queuedCount];
    return mark;
}

SyncOutbox::ChangeMark::ChangeMark(ChangeMark&& other) noexcept
    : m_outbox(std::exchange(other.m_outbox, nullptr)), m_queued(std::move(other.m_queued)), m_count(other.m_count)
{
}

SyncOutbox::ChangeMark::~ChangeMark()
{
    if (m_outbox)
        m_outbox->releaseMark(m_count);
}

QSet<QString> SyncOutbox::ChangeMark::entityIds() const
{
    QSet<QString> ids = m_queued;
    if (m_outbox)
        for (auto it = m_outbox->m_lastQueued.cbegin(); it != m_outbox->m_lastQueued.cend(); ++it)
            if (it.value() > m_count)
                ids.insert(it.key());
    return ids;
}

void SyncOutbox::noteQueued(const QString& entityId)
{
    m_queuedUnsaved = true;
    ++m_queuedCount;
    if (!m_marks.isEmpty())
        m_lastQueued.insert(entityId, m_queuedCount);
}

// What only marks older than every live one could ask for is forgotten.
void SyncOutbox::releaseMark(quint64 count)
{
    const auto it = m_marks.find(count);
    Q_ASSERT(it != m_marks.end());
    if (--it.value() == 0)
        m_marks.erase(it);
    if (m_marks.isEmpty()) {
        m_lastQueued.clear();
        return;
    }
    const quint64 oldest = m_marks.firstKey();
    m_lastQueued.removeIf([&](const auto& queued) { return queued.value() <= oldest; });
}

SyncOutbox::Op SyncOutbox::makeOp(const QString& method, const QString& path, std::optional<QByteArray> body,
                                  const QString& entityId) const
{
    Op op;
    op.id = newRecordId();
    op.method = method;
    op.path = path;
    op.body = std::move(body);
    op.entityId = entityId;
    op.createdAt = isoTimestamp(m_deps.clock->now());
    return op;
}

void SyncOutbox::enqueue(const QString& method, const QString& path, const std::optional<QJsonObject>& body,
                         const QString& entityId)
{
    enqueue(QList<NewOp>{NewOp{method, path, body, entityId}});
}

void SyncOutbox::enqueue(const QList<NewOp>& newOps)
{
    if (newOps.isEmpty())
        return;
    const qsizetype needed = m_ops.size() + newOps.size();
    if (m_ops.capacity() < needed)
        m_ops.reserve(std::max(needed, 2 * m_ops.size())); // grow geometrically, not to the exact size
    for (const NewOp& n : newOps) {
        std::optional<QByteArray> bytes;
        if (n.body)
            bytes = QJsonDocument(*n.body).toJson(QJsonDocument::Compact);
        m_ops.append(makeOp(n.method, n.path, std::move(bytes), n.entityId));
        noteQueued(n.entityId);
    }
    queued();
}

void SyncOutbox::append(const Op& op)
{
    m_ops.append(op);
    noteQueued(op.entityId);
    queued();
}

void SyncOutbox::queued()
{
    if (m_batchDepth > 0) {
        m_batchQueued = true;
        return;
    }
    save();
    informSaved();
}

void SyncOutbox::endBatch()
{
    if (--m_batchDepth > 0 || !std::exchange(m_batchQueued, false))
        return;
    save();
    informSaved();
}

// The count and the drain only follow what was queued: inside a group still open
// (a store operation's) they wait for its end, so they never hold its commit back.
void SyncOutbox::informSaved()
{
    if (!m_pending.isEmpty()) {
        m_informAfterGroup = true;
        return;
    }
    updatePendingCount();
    kick();
}

void SyncOutbox::setOps(QList<Op> ops)
{
    m_ops = std::move(ops);
    updatePendingCount();
}

void SyncOutbox::updatePendingCount()
{
    const int count = int(m_ops.size());
    if (count == m_pendingCount)
        return;
    m_pendingCount = count;
    Q_EMIT pendingCountChanged();
}

void SyncOutbox::setParkedReason(const std::optional<QString>& reason)
{
    if (m_parkedReason == reason)
        return;
    m_parkedReason = reason;
    Q_EMIT parkedReasonChanged();
}

void SyncOutbox::setLastRejection(const std::optional<QString>& text)
{
    // Every assignment restarts the 20 s during which the message stays visible.
    if (m_rejectionClearTimer) {
        m_deps.clock->cancel(m_rejectionClearTimer);
        m_rejectionClearTimer = 0;
    }
    if (text) {
        m_rejectionClearTimer = m_deps.clock->schedule(20s, this, [this] {
            m_rejectionClearTimer = 0;
            setLastRejection(std::nullopt);
        });
    }
    if (m_lastRejection == text)
        return;
    m_lastRejection = text;
    Q_EMIT lastRejectionChanged();
}
