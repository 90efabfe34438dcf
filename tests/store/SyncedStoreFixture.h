#pragma once

#include "StoreFixture.h"

#include "platform/Paths.h"
#include "store/DictionaryManager.h"
#include "store/StoreChain.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"

#include <QJsonDocument>
#include <QSignalSpy>

// The real defaults file seen through a recorder of its transactions: which
// values each operation wrote, and whether inside one committed transaction.
class RecordingDefaults final : public UserDefaults
{
public:
    explicit RecordingDefaults(UserDefaults& real) : m_real(real)
    {
        connect(&real, &UserDefaults::groupEnded, this, &UserDefaults::groupEnded);
    }

    std::optional<Value> value(const QString& key) const override { return m_real.value(key); }
    bool setValue(const QString& key, const Value& value) override
    {
        m_events << (m_depth ? QStringLiteral("set ") : QStringLiteral("set (no transaction) ")) + key;
        return m_real.setValue(key, value);
    }
    bool remove(const QString& key) override
    {
        m_events << (m_depth ? QStringLiteral("remove ") : QStringLiteral("remove (no transaction) ")) + key;
        return m_real.remove(key);
    }
    void beginGroup() override
    {
        if (m_depth++ == 0)
            m_events << QStringLiteral("begin");
        m_real.beginGroup();
    }
    bool endGroup() override
    {
        const bool ok = m_real.endGroup();
        if (--m_depth == 0)
            m_events << (ok ? QStringLiteral("commit") : QStringLiteral("rollback"));
        return ok;
    }

    // Row writes show as one "set <collection>" per collection and transaction.
    bool readRows(const QString& collection, const RowVisitor& visit) const override
    {
        return m_real.readRows(collection, visit);
    }
    bool readRecentRows(const QString& collection, qint64 since, const RowVisitor& visit) const override
    {
        return m_real.readRecentRows(collection, since, visit);
    }
    bool readRowStamps(const QString& collection, qint64 from, qint64 to, const StampVisitor& visit) const override
    {
        return m_real.readRowStamps(collection, from, to, visit);
    }
    qsizetype rowCount(const QString& collection) const override { return m_real.rowCount(collection); }
    bool readRowOwners(const QString& collection, const OwnerVisitor& visit) const override
    {
        return !failOwnerReads && m_real.readRowOwners(collection, visit);
    }
    bool failOwnerReads = false;
    bool putRow(const QString& collection, const QString& id, QByteArrayView bytes, RowStamp stamp = {}) override
    {
        noteRows(collection);
        m_rowWrites << QStringLiteral("put ") + collection + u' ' + id;
        return m_real.putRow(collection, id, bytes, stamp);
    }
    bool removeRow(const QString& collection, const QString& id) override
    {
        noteRows(collection);
        m_rowWrites << QStringLiteral("remove ") + collection + u' ' + id;
        return m_real.removeRow(collection, id);
    }
    bool removeRows(const QString& collection) override
    {
        noteRows(collection);
        m_rowWrites << QStringLiteral("remove all ") + collection;
        return m_real.removeRows(collection);
    }
    bool removeOwnedRows(const QString& collection, const QString& owner) override
    {
        noteRows(collection);
        m_rowWrites << QStringLiteral("remove owned ") + collection + u' ' + owner;
        return m_real.removeOwnedRows(collection, owner);
    }
    std::optional<qsizetype> moveOwnedRows(const QString& collection, const QString& owner, const QString& to) override
    {
        noteRows(collection);
        m_rowWrites << QStringLiteral("move owned ") + collection + u' ' + owner + u' ' + to;
        return m_real.moveOwnedRows(collection, owner, to);
    }

    QStringList takeEvents() { return std::exchange(m_events, {}); }
    // Each row written: "put <collection> <id>", "remove <collection> <id>", "remove all <collection>".
    QStringList takeRowWrites() { return std::exchange(m_rowWrites, {}); }

private:
    void noteRows(const QString& collection)
    {
        const QString event = (m_depth ? QStringLiteral("set ") : QStringLiteral("set (no transaction) ")) + collection;
        const qsizetype begin = m_events.lastIndexOf(QStringLiteral("begin"));
        if (!m_depth || m_events.indexOf(event, std::max<qsizetype>(begin, 0)) < 0)
            m_events << event;
    }

    UserDefaults& m_real;
    int m_depth = 0;
    QStringList m_events;
    QStringList m_rowWrites;
};

// The store with its real neighbours, the store-only chain: the SQLite defaults
// file, the outbox (paused, with no backend: it queues and never sends), the sync
// service, the dictionary and the change stream's quiet window. The store and the
// dictionary see the file through the recorder. Time stands at 2024-05-02 12:00 UTC.
class SyncedStoreFixture : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        Paths::setAppDataDirForTesting(dir.path());
        recorder = std::make_unique<RecordingDefaults>(*defaults);
        suppression = std::make_unique<SuppressionWindow>(clock);
        chain = std::make_unique<StoreChain>(
            StoreChain::Dependencies{
                .defaults = defaults.get(), .clock = &clock, .tick = &tick, .suppression = suppression.get()},
            StoreChain::Options{.dictionary = false});
        outbox = &chain->outbox();
        sync = &chain->sync();
        outbox->drain().setPaused(true); // a drain pass would move the quiet window itself
    }
    void TearDown() override
    {
        synced.reset();
        chain.reset();
        Paths::setAppDataDirForTesting(QString());
    }

    // The dictionary over what is stored now, seen through the recorder.
    DictionaryManager& makeDictionary()
    {
        dictionary = &chain->openDictionary(recorder.get());
        return *dictionary;
    }

    // A store over what is stored now; the recorder and the outbox start empty.
    Store& open()
    {
        if (!dictionary)
            makeDictionary();
        synced.reset();
        AppStore::Dependencies d = chain->storeDependencies();
        d.defaults = recorder.get();
        synced = std::make_unique<Store>(d);
        forgetSideEffects();
        return *synced;
    }
    Store& openWith(const QList<TaskModel>& tasks, const QList<TimeEntry>& entries = {},
                    const QList<SwitchLog>& logs = {}, const QList<TagModel>& tags = {})
    {
        put(SettingsKeys::tasks, toJsonArray(tasks));
        put(SettingsKeys::timeEntries, toJsonArray(entries));
        put(SettingsKeys::switchLogs, toJsonArray(logs));
        put(SettingsKeys::tags, toJsonArray(tags));
        return open();
    }

    void forgetSideEffects()
    {
        recorder->takeEvents();
        outbox->clear();
        suppression->setSuppressUntil(QDateTime());
        outboxWritesBefore = outbox->writes();
    }
    // Saves of the outbox since the side effects were last forgotten.
    quint64 outboxWrites() const { return outbox->writes() - outboxWritesBefore; }

    // Each queued operation as "METHOD path {body with sorted keys}".
    QStringList queued() const
    {
        QStringList out;
        for (const SyncOutbox::Op& op : outbox->ops()) {
            QString line = op.method + u' ' + op.path;
            if (op.body)
                line += u' ' + QString::fromUtf8(QJsonDocument::fromJson(*op.body).toJson(QJsonDocument::Compact));
            out << line;
        }
        return out;
    }

    // What the file holds, read by a store of its own (a restart).
    template <typename Record> QList<Record> stored(const QString& key)
    {
        return storedRecords<Record>(*defaults, key);
    }

    QDateTime at(const char* iso) const { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

    std::unique_ptr<RecordingDefaults> recorder;
    std::unique_ptr<SuppressionWindow> suppression;
    std::unique_ptr<StoreChain> chain; // the outbox and the sync service write the file itself
    SyncOutbox* outbox = nullptr;
    SyncService* sync = nullptr;
    DictionaryManager* dictionary = nullptr; // none until made
    std::unique_ptr<Store> synced;
    quint64 outboxWritesBefore = 0;
};

inline TaskModel running(const QString& id)
{
    return task(id, QStringLiteral("2024-05-02T08:00:00.000Z"), true);
}

inline TimeEntry closedEntry(const QString& id, const QString& taskId, const QString& startedAt, const QString& endedAt,
                             qint64 ms)
{
    return TimeEntry{id, taskId, startedAt, endedAt, ms, startedAt};
}

inline SwitchLog switchLog(const QString& id, const std::optional<QString>& from, const QString& to,
                           const QString& at = QStringLiteral("2024-05-02T08:00:00.000Z"))
{
    return SwitchLog{id, from, to, at, std::nullopt, QStringLiteral("manual")};
}

inline QString stamp()
{
    return QStringLiteral("2024-05-02T12:00:00.000Z");
}
