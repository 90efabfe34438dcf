/*
 * Keeps the queue of operations meant for the backend, in memory and in a file chosen by the
 * stored user id. New operations pass through queued(), which updates the count, saves the file
 * and calls kick(); inside a batch the last two wait for the outermost endBatch(). When the user
 * id changes, rebindToCurrentUser() switches files and moves operations queued while signed out
 * into the user's queue. The path and the list have to change together, since save() writes
 * whatever is in memory to the current path.
 */
#include "backend/SyncOutbox.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/SystemEvents.h"
#include "platform/UserDefaults.h"
#include "store/DateUtils.h"
#include "store/Records.h"

#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOutbox, "pendro.outbox")

using namespace std::chrono_literals;

SyncOutbox::SyncOutbox(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps)
{
    Q_ASSERT(m_deps.defaults && m_deps.clock);
    m_onUnauthorized = m_deps.onUnauthorized;
    m_filePath = fileForUser(storedUserId());
    m_ops = readOps(m_filePath);
    // Set directly rather than through updatePendingCount(), so loading the file at construction
    // emits no signal.
    m_pendingCount = int(m_ops.size());
    if (m_deps.systemEvents)
        connect(m_deps.systemEvents, &SystemEvents::didBecomeActive, this, &SyncOutbox::kick);
}

SyncOutbox::~SyncOutbox()
{
    // The clock is used here, so it must outlive the outbox. The rejection callback captures this
    // object and must not stay scheduled after it is gone.
    if (m_retryTimer)
        m_deps.clock->cancel(m_retryTimer);
    if (m_rejectionClearTimer)
        m_deps.clock->cancel(m_rejectionClearTimer);
}

QString SyncOutbox::storedUserId() const
{
    return m_deps.defaults->string(userIdKey).value_or(QString());
}

// A missing file is an empty queue. A damaged one costs only its unreadable
// operations; its bytes are kept aside before any save can overwrite them.
QList<SyncOutbox::Op> SyncOutbox::readOps(const QString& path) const
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcOutbox) << "cannot read the outbox file" << path << ":" << file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return {};
    Decoded decoded = decode(bytes);
    if (decoded.damaged)
        AtomicFile::keepDamagedCopy(path, bytes);
    // A member of a local is not moved implicitly on return, so the move is spelled out to spare a
    // copy of the list.
    return std::move(decoded.ops);
}

QSet<QString> SyncOutbox::pendingEntityIds() const
{
    // Several operations on one entity give one id: a create followed by two updates of the same
    // task counts once here, but three times in the pending count.
    QSet<QString> ids;
    ids.reserve(m_ops.size());
    for (const Op& op : m_ops)
        ids.insert(op.entityId);
    return ids;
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
    // With 100 operations in a full list, adding one needs 101 but reserves 200, so the following
    // single additions do not reallocate.
    if (m_ops.capacity() < needed)
        m_ops.reserve(std::max(needed, 2 * m_ops.size())); // grow geometrically, not to the exact size
    for (const NewOp& n : newOps) {
        std::optional<QByteArray> bytes;
        if (n.body)
            bytes = QJsonDocument(*n.body).toJson(QJsonDocument::Compact);
        m_ops.append(makeOp(n.method, n.path, std::move(bytes), n.entityId));
    }
    queued();
}

void SyncOutbox::append(const Op& op)
{
    m_ops.append(op);
    queued();
}

void SyncOutbox::queued()
{
    // The count changes at once even inside a batch; only the file write and the kick are held
    // back.
    updatePendingCount();
    if (m_batchDepth > 0) {
        m_batchQueued = true;
        return;
    }
    save();
    kick();
}

void SyncOutbox::endBatch()
{
    // With two nested batches the inner end takes the depth from 2 to 1 and returns before
    // touching the flag, so the outer end still sees it and saves once. A batch that queued
    // nothing writes nothing.
    if (--m_batchDepth > 0 || !std::exchange(m_batchQueued, false))
        return;
    save();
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

void SyncOutbox::save()
{
    ++m_fileWrites;
    // An empty queue is stored as no file at all, which readOps() reads back as empty.
    if (m_ops.isEmpty()) {
        m_encoded.clear();
        AtomicFile::remove(m_filePath);
    } else {
        AtomicFile::write(m_filePath, encodeQueue());
    }
}

// Points the outbox at the file of the stored user. Signed-out operations are merged in first;
// with none to merge, it only switches files, and does nothing when the right file is already in
// use.
void SyncOutbox::rebindToCurrentUser()
{
    const QString userId = storedUserId();
    const QString target = fileForUser(userId);
    const QString anon = anonymousFile();

    // A user id that reduces to the anonymous name must not merge the file into itself.
    if (!userId.isEmpty() && target != anon) {
        QList<Op> anonOps = readOps(anon);
        if (!anonOps.isEmpty()) {
            // When the user's file is already in use, memory is taken over the file because an
            // open batch may hold operations not yet saved. Signed-out operations go after the
            // user's own.
            QList<Op> merged = m_filePath == target ? m_ops : readOps(target);
            merged.append(anonOps);
            // The anonymous file goes only once its operations are safely in the user's file.
            if (!AtomicFile::write(target, encode(merged))) {
                qCWarning(lcOutbox) << "kept the signed-out changes in" << anon << "; the user's outbox could not be written";
                // The switch to the user's own queue still happens, without the signed-out
                // operations; they stay in their file, where a later rebind finds them again.
                if (m_filePath != target) {
                    m_filePath = target;
                    setOps(readOps(target));
                }
                return;
            }
            m_filePath = target;
            setOps(std::move(merged));
            AtomicFile::remove(anon);
            return;
        }
    }
    if (m_filePath == target)
        return;
    m_filePath = target;
    setOps(readOps(target));
}

void SyncOutbox::clear()
{
    setOps({});
    AtomicFile::remove(m_filePath);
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
            // Zeroed first because this timer has already fired; the call below would otherwise
            // cancel a spent id.
            m_rejectionClearTimer = 0;
            setLastRejection(std::nullopt);
        });
    }
    // Compared only after the timer is handled, so repeating the same text prolongs its display
    // without a second signal.
    if (m_lastRejection == text)
        return;
    m_lastRejection = text;
    Q_EMIT lastRejectionChanged();
}
