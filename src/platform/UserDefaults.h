#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where a record sits in time, so that a reader can take the recent ones first:
// the instant it began (ms since the epoch; none when it has no such instant) and
// whether it is still open (a running entry, however old); and the record it
// belongs to (an entry's task; empty for none), so that rows can be found by it
// without reading them.
struct RowStamp
{
    std::optional<qint64> at;
    bool open = false;
    QString owner;
};

// The user-defaults store: typed values under string keys, persisted by the
// implementation. Kinds are kept apart, so a string never reads as data.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Data, String, Bool, Integer, Double };

    struct Value
    {
        Kind kind = Kind::Data;
        QByteArray bytes; // data as is; others as UTF-8 text ("1"/"0" for booleans)
        friend bool operator==(const Value&, const Value&) = default;
    };

    using QObject::QObject;

    virtual std::optional<Value> value(const QString& key) const = 0;
    // Both return false, after logging, when the write did not reach the store.
    virtual bool setValue(const QString& key, const Value& value) = 0;
    virtual bool remove(const QString& key) = 0;

    // Groups the writes of one operation: they reach the disk together or not at all.
    // Nested groups join the outermost one.
    virtual void beginGroup() = 0;
    virtual bool endGroup() = 0;
    // A group for a large write that need not hold the thread: where the store can,
    // its writes are made over the next turns of the event loop, still in its one
    // transaction, and any other use of the store (a read, a write, another group)
    // first makes the rest and commits them. `groupEnded` tells the commit. Inside
    // another group it joins that one; a store that cannot spread writes at once.
    virtual void beginSpreadGroup() { beginGroup(); }

    // ---- records kept as rows ----
    // A collection of records, one row per record id, read back in the order the
    // rows were first written. Rows share the values' groups (transactions), so a
    // change to records and to values can reach the disk together.
    using RowVisitor = std::function<void(const QString& id, QByteArrayView bytes)>;
    // False (logged) when the rows could not be read.
    virtual bool readRows(const QString& collection, const RowVisitor& visit) const = 0;
    // The rows stamped at or after `since`, the open ones and those without an
    // instant, in the order of `readRows`.
    virtual bool readRecentRows(const QString& collection, qint64 since, const RowVisitor& visit) const = 0;
    // The stamps of the rows stamped within [from, to), in no particular order.
    using StampVisitor = std::function<void(qint64 stamp)>;
    virtual bool readRowStamps(const QString& collection, qint64 from, qint64 to, const StampVisitor& visit) const = 0;
    // Reads the rows of a collection stamped within [from, to), in the order of
    // `readRows`, on any thread: each call reads through a connection of its own, so
    // a large read keeps off the owner's thread. Empty where the store cannot read
    // that way; the owner then reads itself.
    using RowSpanReader =
        std::function<bool(const QString& collection, qint64 from, qint64 to, const RowVisitor& visit)>;
    virtual RowSpanReader spanReader() const { return {}; }
    // How many rows the collection has (0 when they cannot be counted): a reader
    // makes room for them at once.
    virtual qsizetype rowCount(const QString& collection) const = 0;
    // The distinct owners of a collection's rows, in no particular order.
    using OwnerVisitor = std::function<void(const QString& owner)>;
    virtual bool readRowOwners(const QString& collection, const OwnerVisitor& visit) const = 0;
    // Which of `owners` own a row of the collection, each once, in no particular order.
    virtual bool readOwnersAmong(const QString& collection, const QStringList& owners, const OwnerVisitor& visit) const
    {
        return readRowOwners(collection, [&](const QString& owner) {
            if (owners.contains(owner))
                visit(owner);
        });
    }
    // For each owner, its row of the latest stamp before `before` (rows without a
    // stamp or an owner are left out), in the order of `readRows`. False when the
    // store cannot tell (the caller reads every row instead).
    virtual bool readLatestOwnedRows(const QString& /*collection*/, qint64 /*before*/,
                                     const RowVisitor& /*visit*/) const
    {
        return false;
    }
    // A new id goes after every row of its collection; an existing one keeps its place.
    virtual bool putRow(const QString& collection, const QString& id, QByteArrayView bytes, RowStamp stamp = {}) = 0;
    virtual bool removeRow(const QString& collection, const QString& id) = 0;
    // Removes every row of the collection.
    virtual bool removeRows(const QString& collection) = 0;
    // Removes the rows of the collection that `owner` owns.
    virtual bool removeOwnedRows(const QString& collection, const QString& owner) = 0;
    // Moves the rows of the collection that `owner` owns, as they are, to the
    // collection `to` (replacing rows of the same ids there). How many moved; none
    // (logged) when they could not be.
    virtual std::optional<qsizetype> moveOwnedRows(const QString& collection, const QString& owner,
                                                   const QString& to) = 0;
    // Gives the space of removed data back to the file system (after a large move
    // of data); outside any group. Nothing to do for stores that do not keep files.
    virtual void compact() {}
    // Until what has committed is on the disk, not only in the system's cache
    // (before a copy it replaces is removed); false when it could not be flushed.
    virtual bool flushToDisk() { return true; }
    // The same without waiting: each commit has a mark, and once the flush that
    // covers a mark is over (done, or failed and logged), `flushEnded` says so on
    // this object's thread. A store that writes through has nothing to wait for.
    virtual quint64 lastCommitMark() const { return 0; }
    virtual bool isFlushed(quint64 commitMark) const
    {
        Q_UNUSED(commitMark);
        return true;
    }

    class Group
    {
    public:
        enum Writes { AtOnce, OverTurns };
        explicit Group(UserDefaults& d, Writes writes = AtOnce) : m_d(d)
        {
            if (writes == OverTurns)
                m_d.beginSpreadGroup();
            else
                m_d.beginGroup();
        }
        ~Group() { m_d.endGroup(); }
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        UserDefaults& m_d;
    };

    // Typed access. A value of another kind reads as absent.
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    bool contains(const QString& key) const { return value(key).has_value(); }

    bool setData(const QString& key, const QByteArray& bytes);
    bool setString(const QString& key, const QString& text);
    bool setBool(const QString& key, bool on);
    bool setInteger(const QString& key, qint64 n);
    bool setDouble(const QString& key, double x);

Q_SIGNALS:
    // After a value was written or removed (after the group's commit, inside a group).
    void changed(const QString& key);
    // The outermost group has ended: its writes reached the disk, or none did.
    void groupEnded(bool committed);
    // A flush of what had committed is over (see isFlushed).
    void flushEnded();
};
