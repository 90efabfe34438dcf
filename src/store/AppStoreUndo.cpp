// Undo on behalf of the sync layer: a creation the backend refused is taken back
// locally, and signing out returns the store to a signed-out first launch.

#include "store/AppStore.h"

#include "store/StoreReconciler.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/AppStoreSaveScope.h"
#include "store/ChangeStream.h"
#include "store/DictionaryManager.h"

namespace {

const QStringList profileKeys{
    SettingsKeys::profileRole,
    SettingsKeys::profileUseCase,
    SettingsKeys::profileSource,
    SettingsKeys::profilePendingSync,
};

} // namespace

void AppStore::handleDroppedOp(const SyncOutbox::Op& op)
{
    start();
    // Only creations are taken back; a refused change or deletion leaves the record as it is.
    if (op.method != u"POST")
        return;
    const QString& id = op.entityId;
    if (op.path == u"/tasks") {
        SaveScope scope(*this);
        removeRecords(m_tasks, [&](const TaskModel& t) { return t.id == id; });
        // Its rows go by their owner, without reading the history; a record that
        // names the task only as where a switch came from stays.
        removeRecordsOf(id);
    } else if (op.path == u"/time-entries") {
        SaveScope scope(*this);
        removeRecordById(m_timeEntries, id);
    } else if (op.path == u"/switch-logs") {
        SaveScope scope(*this);
        removeRecordById(m_switchLogs, id);
    } else if (op.path == u"/tags") {
        SaveScope scope(*this);
        // What was filed under it keeps naming it, here as on the server: the
        // outbox sends those records as they are.
        removeRecords(m_tags, [&](const TagModel& t) { return t.id == id; });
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
    recomputeDerived();
}

void AppStore::resetForSignOut()
{
    start();
    m_reconciler->signOut();
    m_deletedTaskIds.clear();
    setEarliestDate(std::nullopt);

    {
        // The collections, the dictionary and the profile go in one transaction.
        SaveScope scope(*this);
        setTasks({});
        setTimeEntries({});
        setSwitchLogs({});
        setTags({});
        if (m_deps.dictionary)
            m_deps.dictionary->clearAll();
        for (const QString& key : profileKeys)
            m_deps.defaults->remove(key);
    }

    Q_EMIT signedOut(); // the view goes back to today and every project

    if (m_deps.outbox)
        m_deps.outbox->rebindToCurrentUser();
    recomputeDerived();
}
