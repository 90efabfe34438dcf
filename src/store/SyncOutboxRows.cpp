// The queue as rows of the defaults database, one per operation under its id. A
// save writes only what changed since the last save that committed, inside one
// group; joined to the store's group, a change and its operations reach the disk
// together or not at all.
#include "store/SyncOutbox.h"

#include "platform/AtomicFile.h"
#include "platform/UserDefaults.h"
#include "store/RowDiff.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOutbox)

namespace {

const QString collectionPrefix = QStringLiteral("sync-outbox");

} // namespace

QString SyncOutbox::collectionForUser(const QString& userId)
{
    // The separator keeps every user's queue apart from the signed-out one, whatever the id.
    return userId.isEmpty() ? collectionPrefix : collectionPrefix + u':' + userId;
}

QString SyncOutbox::unreadableCollection(const QString& collection)
{
    // Not "<collection>.unreadable": that is the queue of a user whose id ends so.
    Q_ASSERT(collection.startsWith(collectionPrefix));
    return collectionPrefix + QStringLiteral(".unreadable") + collection.sliced(collectionPrefix.size());
}

void SyncOutbox::Owed::add(Owed other)
{
    unreadable += std::move(other.unreadable);
    for (const QString& c : std::as_const(other.emptied))
        if (!emptied.contains(c))
            emptied.append(c);
    for (const QString& f : std::as_const(other.legacyFiles))
        if (!legacyFiles.contains(f))
            legacyFiles.append(f);
    wipe = wipe || other.wipe;
}

// A row that does not decode, or whose operation carries another id, is kept for
// moving aside: saves address rows by the operation's id and would never remove it.
SyncOutbox::Loaded SyncOutbox::readCollection(const QString& collection) const
{
    Loaded loaded;
    loaded.ok = m_deps.defaults->readRows(collection, [&](const QString& id, QByteArrayView bytes) {
        std::optional<Op> op = decodeOp(bytes);
        if (op && op->id == id) {
            loaded.ops.append(std::move(*op));
            return;
        }
        qCWarning(lcOutbox) << "keeping aside the unreadable outbox operation" << id << "of" << collection;
        loaded.unreadable.append({collection, id, bytes.toByteArray()});
    });
    if (!loaded.ok)
        qCWarning(lcOutbox) << "cannot read the outbox" << collection << "; its operations wait for the next start";
    return loaded;
}

// Makes a user's queue (the signed-out one for an empty id) the current one.
void SyncOutbox::open(const QString& userId)
{
    m_collection = collectionForUser(userId);
    m_owed = {};
    Loaded loaded = readCollection(m_collection);
    // Back to a queue that was written in a group still open: what it read is not yet committed.
    const qsizetype pending = pendingIndex(m_collection);
    m_saved = pending >= 0 ? m_pending[pending].committed : loaded.ops;
    m_owed.unreadable = std::move(loaded.unreadable);
    setOps(std::move(loaded.ops));
    // "anon" reduces to the signed-out file's name: that file belongs to the signed-out queue.
    const QString legacy = fileForUser(userId);
    if (userId.isEmpty() || legacy != anonymousFile())
        importLegacyFile(legacy, 0);
}

// The operations made while signed out go after the user's own; their rows leave
// the signed-out queue in the same group.
void SyncOutbox::takeSignedOutOperations()
{
    const QString signedOut = collectionForUser(QString());
    Loaded loaded = readCollection(signedOut);
    if (!loaded.ok)
        return; // they stay where they are, for the next re-bind
    const qsizetype start = m_ops.size();
    if (!loaded.ops.isEmpty() || !loaded.unreadable.isEmpty()) {
        insertNew(loaded.ops, start);
        m_owed.unreadable += std::move(loaded.unreadable);
        if (!m_owed.emptied.contains(signedOut))
            m_owed.emptied.append(signedOut);
    }
    importLegacyFile(anonymousFile(), start);
}

// Inserts the operations the queue does not hold yet: an import repeated after a
// crash adds nothing twice.
void SyncOutbox::insertNew(const QList<Op>& ops, qsizetype at)
{
    QSet<QString> known;
    for (const Op& op : std::as_const(m_ops))
        known.insert(op.id);
    QList<Op> fresh;
    for (const Op& op : ops) {
        if (known.contains(op.id))
            continue;
        known.insert(op.id);
        fresh.append(op);
    }
    if (fresh.isEmpty())
        return;
    QList<Op> merged = m_ops;
    merged.insert(at, fresh.size(), Op());
    std::move(fresh.begin(), fresh.end(), merged.begin() + at);
    setOps(std::move(merged));
}

void SyncOutbox::save()
{
    ++m_writes;
    write();
}

void SyncOutbox::write()
{
    const qsizetype inGroup = pendingIndex(m_collection);
    Owed owed = std::exchange(m_owed, {});
    const QList<Op>& base = inGroup >= 0 ? m_pending[inGroup].written : m_saved;
    const RowDiff diff = owed.wipe ? RowDiff{} : RowDiff::between(base, m_ops);
    if (owed.isEmpty() && diff.written.isEmpty() && diff.removed.isEmpty()) {
        if (inGroup < 0)
            m_lastSaveFailed = false; // the disk holds the queue as it is
        return;
    }

    UserDefaults& d = *m_deps.defaults;
    const QString& c = m_collection;
    d.beginGroup();
    bool ok = true;
    // Unreadable rows first: nothing written after them in this group can touch them.
    for (const KeptRow& row : std::as_const(owed.unreadable))
        ok = ok && d.putRow(unreadableCollection(row.collection), row.id, row.bytes) && d.removeRow(row.collection, row.id);
    for (const QString& other : std::as_const(owed.emptied))
        ok = ok && d.removeRows(other);
    if (owed.wipe || diff.reordered) {
        ok = ok && d.removeRows(c);
        for (const Op& op : std::as_const(m_ops))
            ok = ok && d.putRow(c, op.id, encodeOp(op));
    } else {
        for (const QString& id : diff.removed)
            ok = ok && d.removeRow(c, id);
        for (const qsizetype i : diff.written)
            ok = ok && d.putRow(c, m_ops[i].id, encodeOp(m_ops[i]));
    }
    if (!ok)
        qCWarning(lcOutbox) << "could not write the outbox" << c;

    if (inGroup < 0)
        m_pending.append(Pending{c, m_saved, {}, {}, false});
    Pending& p = m_pending[inGroup >= 0 ? inGroup : m_pending.size() - 1];
    p.written = m_ops;
    p.owed.add(std::move(owed));
    p.failed = p.failed || !ok;
    // Settled by groupEnded, unless the group could not even end (no database).
    if (!d.endGroup() && !m_pending.isEmpty())
        settle(false);
}

// The outermost group has ended: what it wrote is now the saved queue, or is owed again.
void SyncOutbox::settle(bool committed)
{
    if (m_pending.isEmpty())
        return;
    bool failed = false;
    for (Pending& p : std::exchange(m_pending, {})) {
        const bool done = committed && !p.failed;
        failed = failed || !done;
        if (done && p.collection == m_collection && std::exchange(m_queuedUnsaved, false))
            m_queuedMark = m_deps.defaults->lastCommitMark();
        // The rows that take a file's place are on the disk before the file goes;
        // if they cannot be flushed, the file stays to be read again.
        if (done && !p.owed.legacyFiles.isEmpty() && m_deps.defaults->flushToDisk()) {
            for (const QString& file : std::as_const(p.owed.legacyFiles))
                AtomicFile::remove(file);
        }
        if (p.collection != m_collection)
            continue; // that queue is read afresh when it is opened again
        if (done) {
            m_saved = std::move(p.written);
            continue;
        }
        // A refused write that still committed leaves rows nobody knows: write them all.
        p.owed.wipe = p.owed.wipe || committed;
        p.owed.add(std::exchange(m_owed, {}));
        m_owed = std::move(p.owed);
    }
    m_lastSaveFailed = failed;
    if (failed) {
        qCWarning(lcOutbox) << "the outbox save did not reach the disk; the queue stays in memory for the next save";
        Q_EMIT saveFailed();
    }
    if (std::exchange(m_informAfterGroup, false)) {
        updatePendingCount();
        kick();
    }
}

qsizetype SyncOutbox::pendingIndex(const QString& collection) const
{
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        if (m_pending[i].collection == collection)
            return i;
    return -1;
}

void SyncOutbox::rebindToCurrentUser()
{
    const QString userId = storedUserId();
    if (collectionForUser(userId) != m_collection)
        open(userId);
    if (!userId.isEmpty())
        takeSignedOutOperations();
    write();
}

void SyncOutbox::clear()
{
    setOps({});
    m_owed.wipe = true;
    write();
}
