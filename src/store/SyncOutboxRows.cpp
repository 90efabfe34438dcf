// Which queue is current (the signed-in user's or the signed-out one) and what
// comes into it: the signed-out operations at sign-in, an old file's once.
#include "store/SyncOutbox.h"

#include "store/OutboxLegacyFile.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOutbox)

// Makes a user's queue (the signed-out one for an empty id) the current one.
void SyncOutbox::open(const QString& userId)
{
    setOps(m_rows.open(OutboxRows::collectionForUser(userId)));
    // "anon" reduces to the signed-out file's name: that file belongs to the signed-out queue.
    const QString legacy = OutboxLegacyFile::fileForUser(userId);
    if (userId.isEmpty() || legacy != OutboxLegacyFile::anonymousFile())
        importLegacyFile(legacy, 0);
}

// The operations made while signed out go after the user's own; their rows leave
// the signed-out queue in the same group.
void SyncOutbox::takeSignedOutOperations()
{
    const QString signedOut = OutboxRows::collectionForUser(QString());
    OutboxRows::Loaded loaded = m_rows.read(signedOut);
    if (!loaded.ok)
        return; // they stay where they are, for the next re-bind
    const qsizetype start = m_ops.size();
    if (!loaded.ops.isEmpty() || !loaded.unreadable.isEmpty()) {
        insertNew(loaded.ops, start);
        m_rows.keepAside(std::move(loaded.unreadable));
        m_rows.empty(signedOut);
    }
    importLegacyFile(OutboxLegacyFile::anonymousFile(), start);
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
    if (!m_rows.write(m_ops))
        settle(false);
}

// The outermost group has ended: what it wrote is now the saved queue, or is owed again.
void SyncOutbox::settle(bool committed)
{
    const std::optional<bool> saved = m_rows.settle(committed);
    if (!saved)
        return;
    if (!*saved) {
        qCWarning(lcOutbox) << "the outbox save did not reach the disk; the queue stays in memory for the next save";
        Q_EMIT saveFailed();
    }
    if (std::exchange(m_informAfterGroup, false)) {
        updatePendingCount();
        m_drain.kick();
    }
}

void SyncOutbox::rebindToCurrentUser()
{
    const QString userId = storedUserId();
    if (OutboxRows::collectionForUser(userId) != m_rows.collection())
        open(userId);
    if (!userId.isEmpty())
        takeSignedOutOperations();
    write();
}

void SyncOutbox::clear()
{
    setOps({});
    m_rows.rewriteAll();
    write();
}

// The file's operations were queued before any row of the queue it belongs to was
// written, so they go in front of those rows.
void SyncOutbox::importLegacyFile(const QString& path, qsizetype at)
{
    // Operations already taken from it may have been sent since: never twice.
    if (path.isEmpty() || m_rows.importing(path))
        return;
    const std::optional<QList<Op>> ops = OutboxLegacyFile::read(path);
    if (!ops)
        return;
    insertNew(*ops, at);
    m_rows.deleteAfterSave(path);
}
