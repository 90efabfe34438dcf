/*
 * Holds the current queue in memory and follows an addition with a save, then a drain start. Both
 * enqueue forms and the other append forms end in the list form of append, which hands over to
 * queued. There an open batch postpones the save to endBatch, and an open defaults group postpones
 * the count and the drain until settle. Change marks run beside this path and tell which records
 * were queued around a pull.
 */
#include "store/SyncOutbox.h"

#include "platform/Clock.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/DateUtils.h"
#include "store/Records.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcOutbox, "pendro.outbox", QtInfoMsg)

SyncOutbox::SyncOutbox(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps), m_rows(*deps.defaults), m_drain(OutboxDrain::Queue{m_ops, m_rows,
                                                                                        [this] {
                                                                                            updatePendingCount();
                                                                                            save();
                                                                                        }},
                                                                     deps)
{
    Q_ASSERT(m_deps.defaults && m_deps.clock);
    // Connected before the first write, so that the end of that write's group reaches settle.
    connect(m_deps.defaults, &UserDefaults::groupEnded, this, &SyncOutbox::settle);
    open(storedUserId());
    write(); // rows that could not be read go aside, an old file's operations come in
}

SyncOutbox::~SyncOutbox() = default;

QString SyncOutbox::storedUserId() const
{
    // A missing id reads as empty, which selects the signed-out queue.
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
    mark.m_count = m_queuings.take();
    return mark;
}

// The source loses its outbox, so only the new mark's destructor releases the count.
SyncOutbox::ChangeMark::ChangeMark(ChangeMark&& other) noexcept
    : m_outbox(std::exchange(other.m_outbox, nullptr)), m_queued(std::move(other.m_queued)), m_count(other.m_count)
{
}

SyncOutbox::ChangeMark::~ChangeMark()
{
    if (m_outbox)
        m_outbox->m_queuings.release(m_count);
}

QSet<QString> SyncOutbox::ChangeMark::entityIds() const
{
    // Ids queued at the mark stay even after sending: A queued at the mark and sent, then B
    // queued, gives A and B.
    QSet<QString> ids = m_queued;
    if (m_outbox)
        m_outbox->m_queuings.addQueuedAfter(m_count, ids);
    return ids;
}

SyncOutbox::Op SyncOutbox::makeOp(const QString& method, const QString& path, std::optional<QByteArray> body,
                                  const QString& entityId) const
{
    return makeOp(method, path, std::move(body), entityId, isoTimestamp(m_deps.clock->now()));
}

SyncOutbox::Op SyncOutbox::makeOp(const QString& method, const QString& path, std::optional<QByteArray> body,
                                  const QString& entityId, const QString& createdAt)
{
    Op op;
    op.id = newRecordId();
    op.method = method;
    op.path = path;
    op.body = std::move(body);
    op.entityId = entityId;
    op.createdAt = createdAt;
    return op;
}

void SyncOutbox::enqueue(const QString& method, const QString& path, const std::optional<QJsonObject>& body,
                         const QString& entityId)
{
    enqueue(QList<NewOp>{NewOp{method, path, body, entityId}});
}

void SyncOutbox::enqueue(const QList<NewOp>& newOps)
{
    QList<Op> ops;
    ops.reserve(newOps.size());
    for (const NewOp& n : newOps) {
        std::optional<QByteArray> bytes;
        // No body stays none, whereas an empty object becomes the two bytes {}.
        if (n.body)
            bytes = QJsonDocument(*n.body).toJson(QJsonDocument::Compact);
        ops.append(makeOp(n.method, n.path, std::move(bytes), n.entityId));
    }
    append(ops);
}

void SyncOutbox::append(const Op& op)
{
    append(QList<Op>{op});
}

void SyncOutbox::append(const QList<Op>& ops)
{
    if (ops.isEmpty())
        return;
    const qsizetype needed = m_ops.size() + ops.size();
    // A full list of 100 taking one more reserves max(101, 200) = 200, not 101.
    if (m_ops.capacity() < needed)
        m_ops.reserve(std::max(needed, 2 * m_ops.size())); // grow geometrically, not to the exact size
    for (const Op& op : ops) {
        m_ops.append(op);
        m_queuings.noteQueued(op.entityId);
        m_rows.queuedNow();
    }
    queued();
}

void SyncOutbox::append(const OutboxRows::Encoded& encoded)
{
    // Called before append, while the size is still the index the first new operation gets: with 5
    // held, 5.
    m_rows.rowsReady(encoded, m_ops.size());
    append(encoded.ops);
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
    // An inner batch ending (2 to 1) returns before the exchange, so the flag survives for the
    // outermost; a batch that queued nothing saves nothing.
    if (--m_batchDepth > 0 || !std::exchange(m_batchQueued, false))
        return;
    save();
    informSaved();
}

// The count and the drain only follow what was queued: inside a group still open
// (a store operation's) they wait for its end, so they never hold its commit back.
void SyncOutbox::informSaved()
{
    if (m_rows.inOpenGroup()) {
        // settle reads this after a commit or a rollback, since the queue in memory is whole
        // either way.
        m_informAfterGroup = true;
        return;
    }
    updatePendingCount();
    m_drain.kick();
}

void SyncOutbox::setOps(QList<Op> ops)
{
    m_ops = std::move(ops);
    updatePendingCount();
}

void SyncOutbox::updatePendingCount()
{
    const int count = int(m_ops.size());
    // One operation sent and one queued since the last signal leave the count equal, and nothing
    // is emitted.
    if (count == m_pendingCount)
        return;
    m_pendingCount = count;
    Q_EMIT pendingCountChanged();
}
