#include "store/SyncRollback.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/AppStoreSaveScope.h"
#include "store/DictionaryManager.h"
#include "store/StoreHistory.h"
#include "store/StoreReconciler.h"

namespace {

const QStringList profileKeys{
    SettingsKeys::profileRole,
    SettingsKeys::profileUseCase,
    SettingsKeys::profileSource,
    SettingsKeys::profilePendingSync,
};

} // namespace

void SyncRollback::handleDroppedOp(const SyncOutbox::Op& op)
{
    m_records.start();
    // Only creations are taken back; a refused change or deletion leaves the record as it is.
    if (op.method != u"POST")
        return;
    const QString& id = op.entityId;
    if (op.path == u"/tasks") {
        AppStore::SaveScope scope(m_records);
        m_records.removeRecords(m_tasks, [&](const TaskModel& t) { return t.id == id; });
        // Its rows go by their owner, without reading the history; a record that
        // names the task only as where a switch came from stays.
        m_records.removeRecordsOf(id);
    } else if (op.path == u"/time-entries") {
        AppStore::SaveScope scope(m_records);
        m_records.removeRecordById(m_timeEntries, id);
    } else if (op.path == u"/switch-logs") {
        AppStore::SaveScope scope(m_records);
        m_records.removeRecordById(m_switchLogs, id);
    } else if (op.path == u"/tags") {
        AppStore::SaveScope scope(m_records);
        // What was filed under it keeps naming it, here as on the server: the
        // outbox sends those records as they are.
        m_records.removeRecords(m_tags, [&](const TagModel& t) { return t.id == id; });
        if (m_deps.dictionary) {
            QSet<QString> remaining;
            for (const TagModel& t : std::as_const(m_tags))
                remaining.insert(t.id);
            m_deps.dictionary->pruneActiveTag(remaining);
        }
    } else if (op.path == u"/dictionaries") {
        // New and edited terms are both sent this way, so a refused edit removes the term too.
        if (m_deps.dictionary) {
            QList<DictionaryManager::DictEntry> entries = m_deps.dictionary->entries();
            entries.removeIf([&](const DictionaryManager::DictEntry& e) { return e.id == id; });
            m_deps.dictionary->setEntries(std::move(entries));
            m_deps.dictionary->save();
        }
    } else {
        return;
    }
    m_records.recomputeDerived();
}

void SyncRollback::resetForSignOut()
{
    m_records.start();
    m_records.reconciler().signOut();
    m_records.m_deletedTaskIds.clear();
    m_records.history().setEarliestDate(std::nullopt);

    {
        // The collections, the dictionary and the profile go in one transaction.
        AppStore::SaveScope scope(m_records);
        m_records.replaceAll(QList<TaskModel>());
        m_records.replaceAll(QList<TimeEntry>());
        m_records.replaceAll(QList<SwitchLog>());
        m_records.replaceAll(QList<TagModel>());
        if (m_deps.dictionary)
            m_deps.dictionary->clearAll();
        for (const QString& key : profileKeys)
            m_deps.defaults->remove(key);
    }

    Q_EMIT signedOut();

    if (m_deps.outbox)
        m_deps.outbox->rebindToCurrentUser();
    m_records.recomputeDerived();
}
