// A save writes only what changed since the last save that committed, inside one
// group; joined to the store's group, a change and its operations reach the disk
// together or not at all. Bodies are Base64 of the exact bytes to send;
// "serverFailingSince" is seconds since 2001-01-01 00:00:00 UTC.
#include "store/OutboxRows.h"

#include "platform/AtomicFile.h"
#include "platform/UserDefaults.h"
#include "store/RowDiff.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOutbox)

namespace {

const QString collectionPrefix = QStringLiteral("sync-outbox");

} // namespace

QString OutboxRows::collectionForUser(const QString& userId)
{
    // The separator keeps every user's queue apart from the signed-out one, whatever the id.
    return userId.isEmpty() ? collectionPrefix : collectionPrefix + u':' + userId;
}

QString OutboxRows::unreadableCollection(const QString& collection)
{
    // Not "<collection>.unreadable": that is the queue of a user whose id ends so.
    Q_ASSERT(collection.startsWith(collectionPrefix));
    return collectionPrefix + QStringLiteral(".unreadable") + collection.sliced(collectionPrefix.size());
}

QByteArray OutboxRows::encodeOp(const OutboxOp& op)
{
    QByteArray out;
    out.reserve(200 + (op.body ? op.body->size() * 4 / 3 + 4 : 0));
    JsonFields::write(op, out);
    return out;
}

OutboxRows::Encoded OutboxRows::Encoded::of(QList<OutboxOp> ops)
{
    Encoded out{std::move(ops), {}};
    out.rows.reserve(out.ops.size());
    for (const OutboxOp& op : std::as_const(out.ops))
        out.rows.append(encodeOp(op));
    return out;
}

std::optional<OutboxOp> OutboxRows::decodeOp(QByteArrayView json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()));
    return doc.isObject() ? OutboxOp::fromJson(doc.object()) : std::nullopt;
}

void OutboxRows::Owed::add(Owed other)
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
OutboxRows::Loaded OutboxRows::read(const QString& collection) const
{
    Loaded loaded;
    loaded.ok = m_defaults.readRows(collection, [&](const QString& id, QByteArrayView bytes) {
        std::optional<OutboxOp> op = decodeOp(bytes);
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

QList<OutboxOp> OutboxRows::open(const QString& collection)
{
    m_collection = collection;
    m_owed = {};
    Loaded loaded = read(m_collection);
    // Back to a queue that was written in a group still open: what it read is not yet committed.
    const qsizetype pending = pendingIndex(m_collection);
    m_saved = pending >= 0 ? m_pending[pending].committed : loaded.ops;
    m_owed.unreadable = std::move(loaded.unreadable);
    return std::move(loaded.ops);
}

void OutboxRows::empty(const QString& collection)
{
    if (!m_owed.emptied.contains(collection))
        m_owed.emptied.append(collection);
}

bool OutboxRows::importing(const QString& legacyFile) const
{
    if (m_owed.legacyFiles.contains(legacyFile))
        return true;
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
                       [&](const Pending& p) { return p.owed.legacyFiles.contains(legacyFile); });
}

void OutboxRows::rowsReady(const Encoded& encoded, qsizetype at)
{
    Q_ASSERT(encoded.ops.size() == encoded.rows.size());
    if (!encoded.ops.isEmpty())
        m_ready.append({at, encoded});
}

bool OutboxRows::write(const QList<OutboxOp>& ops)
{
    // A row made ready when its operation was queued holds only while the queue
    // still has that operation, unchanged, in that place.
    const QList<ReadyRows> ready = std::exchange(m_ready, {});
    const auto row = [&ready, &ops](qsizetype i) {
        for (const ReadyRows& r : ready) {
            const qsizetype k = i - r.at;
            if (k >= 0 && k < r.encoded.ops.size() && r.encoded.ops[k] == ops[i])
                return r.encoded.rows[k];
        }
        return encodeOp(ops[i]);
    };
    Owed owed = std::exchange(m_owed, {});
    qsizetype inGroup = -1;
    RowDiff diff;
    const auto compare = [&] {
        inGroup = pendingIndex(m_collection);
        const QList<OutboxOp>& base = inGroup >= 0 ? m_pending[inGroup].written : m_saved;
        diff = owed.wipe ? RowDiff{} : RowDiff::between(base, ops);
    };
    compare();
    if (owed.isEmpty() && diff.written.isEmpty() && diff.removed.isEmpty()) {
        if (inGroup < 0)
            m_lastSaveFailed = false; // the disk holds the queue as it is
        return true;
    }

    UserDefaults& d = m_defaults;
    const QString& c = m_collection;
    const quint64 settled = m_settles;
    d.beginGroup();
    if (m_settles != settled) {
        // Beginning the group ended one written over turns (a large import): its
        // commit settled the saves compared with, and may have owed some again.
        owed.add(std::exchange(m_owed, {}));
        compare();
    }

    bool ok = true;
    // Unreadable rows first: nothing written after them in this group can touch them.
    for (const KeptRow& row : std::as_const(owed.unreadable))
        ok = ok && d.putRow(unreadableCollection(row.collection), row.id, row.bytes)
             && d.removeRow(row.collection, row.id);
    for (const QString& other : std::as_const(owed.emptied))
        ok = ok && d.removeRows(other);
    if (owed.wipe || diff.reordered) {
        ok = ok && d.removeRows(c);
        for (qsizetype i = 0; i < ops.size(); ++i)
            ok = ok && d.putRow(c, ops[i].id, row(i));
    } else {
        for (const QString& id : diff.removed)
            ok = ok && d.removeRow(c, id);
        for (const qsizetype i : diff.written)
            ok = ok && d.putRow(c, ops[i].id, row(i));
    }
    if (!ok)
        qCWarning(lcOutbox) << "could not write the outbox" << c;

    if (inGroup < 0)
        m_pending.append(Pending{c, m_saved, {}, {}, false});
    Pending& p = m_pending[inGroup >= 0 ? inGroup : m_pending.size() - 1];
    p.written = ops;
    p.owed.add(std::move(owed));
    p.failed = p.failed || !ok;
    // Settled by the group's end, unless the group could not even end (no database).
    return d.endGroup() || m_pending.isEmpty();
}

// What the group wrote is now the saved queue, or is owed again.
std::optional<bool> OutboxRows::settle(bool committed)
{
    if (m_pending.isEmpty())
        return std::nullopt;
    ++m_settles;
    bool failed = false;
    for (Pending& p : std::exchange(m_pending, {})) {
        const bool done = committed && !p.failed;
        failed = failed || !done;
        if (done && p.collection == m_collection && std::exchange(m_queuedUnsaved, false))
            m_queuedMark = m_defaults.lastCommitMark();
        // The rows that take a file's place are on the disk before the file goes;
        // if they cannot be flushed, the file stays to be read again.
        if (done && !p.owed.legacyFiles.isEmpty() && m_defaults.flushToDisk()) {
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
    return !failed;
}

qsizetype OutboxRows::pendingIndex(const QString& collection) const
{
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        if (m_pending[i].collection == collection)
            return i;
    return -1;
}
