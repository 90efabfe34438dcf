/*
 * Keeps settings and rows of bytes in hashes, beside a staged copy of both that serves groups of
 * writes. Beginning the outermost group fills the staged side from the committed one, and until
 * that group ends reads and writes go to the staged side, so a group sees its own changes. The
 * outermost end copies the staged side back, or leaves the committed state as it was, and then
 * emits groupEnded. Writes outside a group take effect at once and never meet the scripted
 * failure.
 */
#pragma once

#include "platform/UserDefaults.h"

#include <QHash>
#include <QMap>
#include <QSet>

// UserDefaults in memory with real all-or-nothing groups, and a switch that makes
// the next commit fail and roll back (as a full disk would).
class MemoryUserDefaults final : public UserDefaults
{
public:
    std::optional<Value> value(const QString& key) const override
    {
        const auto& values = m_depth ? m_staged : m_values;
        const auto it = values.constFind(key);
        return it == values.constEnd() ? std::nullopt : std::optional(*it);
    }
    bool setValue(const QString& key, const Value& value) override
    {
        (m_depth ? m_staged : m_values).insert(key, value);
        return true;
    }
    bool remove(const QString& key) override
    {
        (m_depth ? m_staged : m_values).remove(key);
        return true;
    }
    void beginGroup() override
    {
        // Only the outermost group takes the copy: a nested one that copied again would throw away
        // what the outer group had staged. Qt's hashes share their data until written to, so the
        // copy costs little.
        if (m_depth++ == 0) {
            m_staged = m_values;
            m_stagedRows = m_rows;
        }
    }
    bool endGroup() override
    {
        // With two groups open, the first end takes the depth from 2 to 1 and returns true with
        // nothing committed; the second takes it to 0 and goes on to the commit. An end without a
        // begin returns true too, and emits nothing.
        if (m_depth == 0 || --m_depth > 0)
            return true;
        // The exchange clears the switch as it reads it, so one commit fails and the next goes
        // through. The depth is already 0 here, so a directly connected slot that reads during the
        // signal sees the committed state.
        if (std::exchange(m_failNextCommit, false)) {
            Q_EMIT groupEnded(false);
            return false; // rolled back: the staged writes are gone
        }
        m_values = m_staged;
        m_rows = m_stagedRows;
        Q_EMIT groupEnded(true);
        return true;
    }

    bool readRows(const QString& collection, const RowVisitor& visit) const override
    {
        const auto& all = m_depth ? m_stagedRows : m_rows;
        const auto it = all.constFind(collection);
        if (it != all.constEnd())
            for (const auto& [id, bytes] : it->bySeq)
                visit(id, bytes);
        return true;
    }
    bool readRecentRows(const QString& collection, qint64 since, const RowVisitor& visit) const override
    {
        const auto& all = m_depth ? m_stagedRows : m_rows;
        const auto it = all.constFind(collection);
        if (it != all.constEnd())
            for (auto row = it->bySeq.cbegin(); row != it->bySeq.cend(); ++row) {
                // A row without a time is visited, and so is an open one however old. With `since`
                // at 100, a closed row stamped 99 is skipped and one stamped 100 is not.
                const RowStamp stamp = it->stamps.value(row.key());
                if (!stamp.at || *stamp.at >= since || stamp.open)
                    visit(row->first, row->second);
            }
        return true;
    }
    // The range is half open: from 100 to 200, a stamp at 100 is visited and one at 200 is not, so
    // adjoining ranges share no row. The stamps lie in a hash, so they come in no particular
    // order.
    bool readRowStamps(const QString& collection, qint64 from, qint64 to, const StampVisitor& visit) const override
    {
        const auto& all = m_depth ? m_stagedRows : m_rows;
        const auto it = all.constFind(collection);
        if (it != all.constEnd())
            for (const RowStamp& stamp : it->stamps)
                if (stamp.at && *stamp.at >= from && *stamp.at < to)
                    visit(*stamp.at);
        return true;
    }
    qsizetype rowCount(const QString& collection) const override
    {
        const auto& all = m_depth ? m_stagedRows : m_rows;
        const auto it = all.constFind(collection);
        return it == all.constEnd() ? 0 : it->bySeq.size();
    }
    bool readRowOwners(const QString& collection, const OwnerVisitor& visit) const override
    {
        const auto& all = m_depth ? m_stagedRows : m_rows;
        // The set makes each owner come up once, however many rows it has.
        QSet<QString> owners;
        if (const auto it = all.constFind(collection); it != all.constEnd())
            for (const RowStamp& stamp : it->stamps)
                if (!stamp.owner.isEmpty())
                    owners.insert(stamp.owner);
        for (const QString& owner : std::as_const(owners))
            visit(owner);
        return true;
    }
    bool putRow(const QString& collection, const QString& id, QByteArrayView bytes, RowStamp stamp = {}) override
    {
        Rows& rows = (m_depth ? m_stagedRows : m_rows)[collection];
        auto seq = rows.seqOf.constFind(id);
        // A known id keeps its number, and with it its place in the order; a new one takes the
        // next number and goes last.
        if (seq != rows.seqOf.constEnd()) {
            rows.bySeq[*seq].second = bytes.toByteArray();
        } else {
            seq = rows.seqOf.insert(id, rows.next);
            rows.bySeq.insert(rows.next++, {id, bytes.toByteArray()});
        }
        // This replaces the stamp of an existing row as well, so a put without a stamp resets it
        // to the default.
        rows.stamps.insert(*seq, stamp);
        return true;
    }
    bool removeRow(const QString& collection, const QString& id) override
    {
        Rows& rows = (m_depth ? m_stagedRows : m_rows)[collection];
        // Numbers start at 1, so the 0 that `take` gives for an unknown id means there is nothing
        // to remove.
        if (const auto seq = rows.seqOf.take(id)) {
            rows.bySeq.remove(seq);
            rows.stamps.remove(seq);
        }
        return true;
    }
    bool removeRows(const QString& collection) override
    {
        (m_depth ? m_stagedRows : m_rows).remove(collection);
        return true;
    }
    bool removeOwnedRows(const QString& collection, const QString& owner) override
    {
        Rows& rows = (m_depth ? m_stagedRows : m_rows)[collection];
        for (auto it = rows.stamps.begin(); it != rows.stamps.end();) {
            if (it->owner == owner) {
                // A stamp is keyed by number alone; the row taken out here supplies the id needed
                // to clear `seqOf`.
                rows.seqOf.remove(rows.bySeq.take(it.key()).first);
                it = rows.stamps.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }

    std::optional<qsizetype> moveOwnedRows(const QString& collection, const QString& owner, const QString& to) override
    {
        auto& all = m_depth ? m_stagedRows : m_rows;
        Rows& from = all[collection];
        QList<std::pair<std::pair<QString, QByteArray>, RowStamp>> moved;
        for (auto it = from.bySeq.cbegin(); it != from.bySeq.cend(); ++it)
            if (from.stamps.value(it.key()).owner == owner)
                moved.append({*it, from.stamps.value(it.key())});
        // The rows are copied out before this because the removal destroys them. `from` must not
        // be used below: putRow may add the target collection, and a growing hash can move its
        // contents. Moved rows keep their relative order and go to the target's end, except that
        // an id already there is overwritten in place.
        removeOwnedRows(collection, owner);
        for (const auto& [row, stamp] : std::as_const(moved))
            putRow(to, row.first, row.second, stamp);
        return moved.size();
    }

    void failNextCommit() { m_failNextCommit = true; }

private:
    // A row has an entry in all three containers under one number, so code that adds or removes a
    // row must touch all of them.
    struct Rows
    {
        QMap<qint64, std::pair<QString, QByteArray>> bySeq;
        QHash<QString, qint64> seqOf;
        QHash<qint64, RowStamp> stamps;
        // Only grows, so a removed row's number is not given out again while the collection
        // exists.
        qint64 next = 1;
    };
    QHash<QString, Value> m_values;
    QHash<QString, Rows> m_rows;
    QHash<QString, Rows> m_stagedRows;
    QHash<QString, Value> m_staged;
    int m_depth = 0;
    bool m_failNextCommit = false;
};
