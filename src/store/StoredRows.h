#pragma once

#include "platform/UserDefaults.h"
#include "store/DateUtils.h"
#include "store/Records.h"
#include "store/RowDiff.h"
#include "store/StoredCollection.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>

// One collection of the store kept as rows, one per record, and what of it the next
// save must write. Operations say which records they touch (by index, the index at
// the end meaning the record appended next) and remove records through
// `removeIf`; a collection replaced whole is compared with what it replaced. A save
// writes only those rows, so a task switch writes a handful of rows whatever the
// history. What a save that did not commit would have written stays pending.
// Where a record sits in time: entries by their start (open while they have no
// end), switch records by their moment; tasks and projects have no such place.
// Texts without an offset count as UTC: readers leave a day's margin. Entries
// belong to their task, switch records to the task they switched to (as a task's
// deletion and a pull's merge take them along).
template <typename Record> QString rowOwnerOf(const Record& r)
{
    if constexpr (std::is_same_v<Record, TimeEntry>)
        return r.taskId;
    else if constexpr (std::is_same_v<Record, SwitchLog>)
        return r.toTaskId;
    else
        return {};
}

template <typename Record> RowStamp rowStampOf(const Record& r)
{
    if constexpr (std::is_same_v<Record, TimeEntry>)
        return {parseTimestampMs(r.startedAt, QTimeZone::utc()), !r.endedAt.has_value(), rowOwnerOf(r)};
    else if constexpr (std::is_same_v<Record, SwitchLog>)
        return {parseTimestampMs(r.switchedAt, QTimeZone::utc()), false, rowOwnerOf(r)};
    else
        return {};
}

template <typename Record> class StoredRows
{
public:
    explicit StoredRows(QString collection) : m_collection(std::move(collection)) {}

    const QString& collection() const { return m_collection; }
    QString unreadableCollection() const { return m_collection + QStringLiteral(".unreadable"); }

    // Reads the rows. A value of the former layout (one JSON array under the
    // collection's key) becomes rows first, in the transaction that removes it. A
    // row that cannot be read is moved to "<collection>.unreadable", never lost.
    // Repeated texts are kept once in `shared`, across the collections read with it.
    QList<Record> load(UserDefaults& defaults, SharedStrings& shared)
    {
        if (defaults.contains(m_collection)) {
            if (auto migrated = migrate(defaults))
                return std::move(*migrated);
            m_migrated = true;
        }
        m_complete = true;
        return read(defaults, shared, defaults.rowCount(m_collection),
                    [&](const UserDefaults::RowVisitor& visit) { defaults.readRows(m_collection, visit); });
    }

    // Reads only the rows stamped at or after `since`, the open ones and those
    // without an instant; `loadRest` adds the others later.
    QList<Record> loadRecent(UserDefaults& defaults, qint64 since, SharedStrings& shared)
    {
        if (defaults.contains(m_collection)) // the former layout, read whole as it moves
            return load(defaults, shared);
        m_complete = false;
        return read(defaults, shared, 0, [&](const UserDefaults::RowVisitor& visit) {
            defaults.readRecentRows(m_collection, since, visit);
        });
    }

    // The records of the rows `reader` visits (it reads `defaults`), for a look that
    // keeps nothing: a row that cannot be read is skipped here (a load keeps it aside).
    template <typename Reader> static QList<Record> peek(Reader reader)
    {
        QList<Record> records;
        SharedStrings shared;
        JsonArrayReader::Object object;
        reader([&](const QString&, QByteArrayView bytes) {
            if (auto record = parse(bytes, object, shared))
                records.append(std::move(*record));
        });
        return records;
    }

    // Every stored record is in the list (not only the recent ones).
    bool complete() const { return m_complete; }

    // Completes a list read by `loadRecent`: every row in stored order, the records
    // already in `list` as they are there (changed or not yet saved), new ones last.
    void loadRest(UserDefaults& defaults, QList<Record>& list, SharedStrings& shared)
    {
        if (m_complete)
            return;
        m_complete = true;
        resolve(list);
        m_hintsStale = true;
        QHash<QString, qsizetype> known;
        known.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            known.insert(list[i].id, i);
        QList<bool> placed(list.size(), false);
        QList<Record> all;
        all.reserve(std::max(defaults.rowCount(m_collection), list.size()));
        QList<std::pair<QString, QByteArray>> unreadable;
        JsonArrayReader::Object object;
        defaults.readRows(m_collection, [&](const QString& id, QByteArrayView bytes) {
            if (m_removed.contains(id))
                return;
            if (const auto at = known.constFind(id); at != known.cend()) {
                all.append(std::move(list[*at]));
                placed[*at] = true;
                return;
            }
            if (auto record = parse(bytes, object, shared)) {
                if (m_removedOwners.isEmpty() || !m_removedOwners.contains(rowOwnerOf(*record)))
                    all.append(std::move(*record));
            } else {
                unreadable.append({id, bytes.toByteArray()});
            }
        });
        for (qsizetype i = 0; i < list.size(); ++i)
            if (!placed[i])
                all.append(std::move(list[i]));
        list = std::move(all);
        if (!unreadable.isEmpty())
            keepAside(defaults, unreadable);
    }

    // Adds the records of a read of some rows (`peek`) that `list` lacks, leaving out
    // those removed and not yet written away; those removed since the read began are
    // the caller's to look for (`removals`). Rows read are older than the ones in
    // memory, so they go first: indices into `list` change. `marks`, when given,
    // holds one flag per record read and keeps those of the records added, in order.
    void addRead(QList<Record>& list, QList<Record> read, QList<bool>* marks = nullptr)
    {
        resolve(list);
        m_hintsStale = true;
        QSet<QString> known;
        known.reserve(list.size());
        for (const Record& r : std::as_const(list))
            known.insert(r.id);
        qsizetype kept = 0;
        for (qsizetype i = 0; i < read.size(); ++i) {
            const Record& r = read[i];
            if (known.contains(r.id) || m_removed.contains(r.id)
                || (!m_removedOwners.isEmpty() && m_removedOwners.contains(rowOwnerOf(r))))
                continue;
            if (kept != i) {
                read[kept] = std::move(read[i]);
                if (marks)
                    (*marks)[kept] = (*marks)[i];
            }
            ++kept;
        }
        read.resize(kept);
        if (marks)
            marks->resize(kept);
        read.reserve(read.size() + list.size());
        for (Record& r : list)
            read.append(std::move(r));
        list = std::move(read);
    }

    // Counts every removal, written or not: a read made meanwhile may still hold the records.
    quint64 removals() const { return m_removals; }

    // Writes every record again with its stamp (rows of a version that had none),
    // inside the caller's group.
    bool stampAll(UserDefaults& defaults, const QList<Record>& list)
    {
        bool ok = true;
        for (const Record& r : list)
            ok = put(defaults, r) && ok;
        return ok;
    }

    // The former layout was moved into rows by the last `load`.
    bool migrated() const { return m_migrated; }

    // How many rows the reads since the last call found unreadable (and kept aside).
    qsizetype takeKeptAside() { return std::exchange(m_keptAside, 0); }

    void touch(qsizetype index) { m_touched.append(index); }

    template <typename Pred> qsizetype removeIf(QList<Record>& list, Pred pred)
    {
        resolve(list);
        const qsizetype removed = list.removeIf([&](const Record& r) {
            if (!pred(r))
                return false;
            m_removed.insert(r.id);
            m_written.remove(r.id);
            return true;
        });
        if (removed)
            m_hintsStale = true, ++m_removals;
        return removed;
    }

    // `after` takes the place of `before` (the store's list until now).
    void replaced(const QList<Record>& before, const QList<Record>& after)
    {
        resolve(before);
        if (after.isEmpty() && before.isEmpty() && m_complete)
            return; // nothing was there and nothing is
        if (after.isEmpty()) {
            // Emptied (sign-out): one statement, not one per record; nothing older is left to read.
            m_complete = true;
            m_written.clear();
            m_removed.clear();
            m_rewrite = true;
            ++m_removals;
            return;
        }
        const RowDiff diff = RowDiff::between(before, after);
        pendDiff(diff, after);
        m_rewrite = m_rewrite || diff.reordered;
    }

    // `after` takes the place of `before`, the part of the collection in memory; the
    // rows not read stay as they are (an empty `after` removes no more than `before`).
    // A new order of the part is not written: rows keep their places.
    void replacedPart(const QList<Record>& before, const QList<Record>& after)
    {
        if (m_complete) {
            replaced(before, after);
            return;
        }
        resolve(before);
        pendDiff(RowDiff::between(before, after), after);
    }

    // The row of a record not in memory goes (a later read skips it until then).
    void removeStored(const QString& id)
    {
        m_removed.insert(id);
        m_written.remove(id);
        ++m_removals;
    }
    // Every record that the `owners` own goes, also those not read.
    void removeOwned(const QSet<QString>& owners)
    {
        m_removedOwners.unite(owners);
        m_removals += !owners.isEmpty();
    }
    // Removed records whose rows are not yet written away: a reader of the rows skips them.
    const QSet<QString>& removedIds() const { return m_removed; }
    const QSet<QString>& removedOwners() const { return m_removedOwners; }

    // Not known what changed: the next save writes the collection whole.
    void rewriteAll() { m_rewrite = true; }

    bool pending() const
    {
        return m_rewrite || !m_touched.isEmpty() || !m_written.isEmpty() || !m_removed.isEmpty()
               || !m_removedOwners.isEmpty() || !m_unreadableLeft.isEmpty();
    }

    // Writes what is pending, inside the caller's group. False when a write failed.
    bool write(UserDefaults& defaults, const QList<Record>& list)
    {
        resolve(list);
        bool ok = true;
        if (!m_unreadableLeft.isEmpty())
            ok = moveAside(defaults, m_unreadableLeft);
        if (m_legacyKeyLeft)
            ok = (!m_legacyUnreadable || keepUnreadable(defaults, m_collection)) && defaults.remove(m_collection) && ok;
        if (m_rewrite) {
            ok = defaults.removeRows(m_collection) && ok;
            for (const Record& r : list)
                ok = put(defaults, r) && ok;
            return ok;
        }
        for (const QString& id : std::as_const(m_removed))
            ok = defaults.removeRow(m_collection, id) && ok;
        for (const QString& owner : std::as_const(m_removedOwners))
            ok = defaults.removeOwnedRows(m_collection, owner) && ok;
        for (qsizetype i : positions(list))
            ok = put(defaults, list[i]) && ok;
        return ok;
    }

    // The group that wrote the pending rows committed.
    void committed()
    {
        m_touched.clear();
        m_written.clear();
        m_removed.clear();
        m_removedOwners.clear();
        m_unreadableLeft.clear();
        m_rewrite = m_hintsStale = m_legacyKeyLeft = false;
    }

    // One row's record; `object` is scratch space, kept across rows.
    static std::optional<Record> parse(QByteArrayView bytes, JsonArrayReader::Object& object, SharedStrings& shared)
    {
        std::optional<Record> record =
            JsonArrayReader::readObject(bytes, object) ? fromJson<Record>(object) : std::nullopt;
        if (record)
            shareStrings(*record, shared);
        return record;
    }

private:
    template <typename Reader>
    QList<Record> read(UserDefaults& defaults, SharedStrings& shared, qsizetype expected, Reader reader)
    {
        QList<Record> records;
        records.reserve(expected); // growing would copy, and touch, the list twice over
        QList<std::pair<QString, QByteArray>> unreadable;
        JsonArrayReader::Object object;
        reader([&](const QString& id, QByteArrayView bytes) {
            if (auto record = parse(bytes, object, shared))
                records.append(std::move(*record));
            else
                unreadable.append({id, bytes.toByteArray()});
        });
        if (!unreadable.isEmpty())
            keepAside(defaults, unreadable);
        return records;
    }

    static bool put(UserDefaults& defaults, const Record& r, const QString& collection)
    {
        return defaults.putRow(collection, r.id, toJson(r), rowStampOf(r));
    }
    bool put(UserDefaults& defaults, const Record& r) { return put(defaults, r, m_collection); }

    void pendDiff(const RowDiff& diff, const QList<Record>& after)
    {
        for (const QString& id : diff.removed) {
            m_removed.insert(id);
            m_written.remove(id);
        }
        m_removals += !diff.removed.isEmpty();
        for (qsizetype i : diff.written)
            m_written.insert(after[i].id, i);
        m_hintsStale = true;
    }

    // Touched indices become ids, while they still name the records they were given for.
    void resolve(const QList<Record>& list)
    {
        for (qsizetype index : std::as_const(m_touched)) {
            if (index < list.size()) {
                m_written.insert(list[index].id, index);
                continue;
            }
            // At or past the end: the records appended since.
            for (qsizetype i = index; i < list.size(); ++i)
                m_written.insert(list[i].id, i);
        }
        m_touched.clear();
    }

    // Where the records to write are now, in list order (new rows go last, in order).
    QList<qsizetype> positions(const QList<Record>& list) const
    {
        QList<qsizetype> at;
        at.reserve(m_written.size());
        QHash<QString, qsizetype> lookup;
        for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
            if (!m_hintsStale && it.value() < list.size() && list[it.value()].id == it.key()) {
                at.append(it.value());
                continue;
            }
            if (lookup.isEmpty())
                for (qsizetype i = 0; i < list.size(); ++i)
                    lookup.insert(list[i].id, i);
            if (const auto found = lookup.constFind(it.key()); found != lookup.cend())
                at.append(*found);
        }
        std::sort(at.begin(), at.end());
        return at;
    }

    std::optional<QList<Record>> migrate(UserDefaults& defaults)
    {
        auto decoded = decodeCollection<Record>(defaults, m_collection,
                                                [](const JsonArrayReader::Object& o) { return fromJson<Record>(o); });
        defaults.beginGroup();
        bool ok = !decoded.unreadable || keepUnreadable(defaults, m_collection);
        // Rows already there (a partial earlier layout) keep their place; ids are unique.
        for (const Record& r : std::as_const(decoded.records))
            ok = ok && put(defaults, r);
        ok = ok && defaults.remove(m_collection);
        ok = defaults.endGroup() && ok;
        if (ok)
            return std::nullopt; // read back from the rows
        // Could not be written: work from the old value and finish the move at the next save.
        qCWarning(lcStoredCollection) << "could not move" << m_collection << "to rows; will retry";
        m_rewrite = true;
        m_legacyKeyLeft = true;
        m_legacyUnreadable = decoded.unreadable;
        return std::move(decoded.records);
    }

    bool moveAside(UserDefaults& defaults, const QList<std::pair<QString, QByteArray>>& rows)
    {
        bool ok = true;
        for (const auto& [id, bytes] : rows)
            ok = defaults.putRow(unreadableCollection(), id, bytes) && defaults.removeRow(m_collection, id) && ok;
        return ok;
    }

    // Moved before anything could overwrite them; when that fails, the next save
    // moves them first (a rewrite of the collection must not take them along).
    void keepAside(UserDefaults& defaults, const QList<std::pair<QString, QByteArray>>& rows)
    {
        m_keptAside += rows.size();
        defaults.beginGroup();
        bool ok = moveAside(defaults, rows);
        ok = defaults.endGroup() && ok;
        if (!ok)
            m_unreadableLeft = rows;
        qCWarning(lcStoredCollection).nospace()
            << m_collection << ": skipped " << rows.size() << " unreadable records, "
            << (ok ? "kept them in " + unreadableCollection() : QStringLiteral("could not move them aside yet"));
    }

    bool m_migrated = false;
    bool m_complete = true;
    qsizetype m_keptAside = 0;
    QString m_collection;
    QList<qsizetype> m_touched;
    QHash<QString, qsizetype> m_written; // ids to write, with where they were last seen
    QSet<QString> m_removed;
    QSet<QString> m_removedOwners; // not yet written: their rows are gone also from a later read
    quint64 m_removals = 0;
    bool m_rewrite = false;
    bool m_hintsStale = false;
    bool m_legacyKeyLeft = false;
    bool m_legacyUnreadable = false;
    QList<std::pair<QString, QByteArray>> m_unreadableLeft;
};
