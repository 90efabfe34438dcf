/*
 * Builds the store's parts around one shared set of records, brings them to life and takes them
 * down in a fixed order. Starting goes through the records, which call back into `begin`: history
 * is loaded, failure hooks are connected, and the reconciler starts last. The full-history getters
 * complete the shared lists before handing them out.
 */
#include "store/AppStore.h"

#include "platform/Clock.h"
#include "store/DateUtils.h"
#include "store/DictionaryManager.h"
#include "store/StoreHistory.h"
#include "store/StoreMerge.h"
#include "store/StoreProjects.h"
#include "store/StoreReconciler.h"
#include "store/SyncRollback.h"
#include "store/TaskLifecycle.h"
#include "store/UnsavedChanges.h"
#include "store/ViewedDays.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcStore, "pendro.store.save")

AppStore::AppStore(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps),
      m_records(std::make_unique<StoreRecords>(m_deps,
                                               StoreRecords::Reading{[this] { begin(); },
                                                                     [this](const QString& first, const QString& last) {
                                                                         // `m_history` is made after the records, so it is
                                                                         // looked up when the callback runs; nothing may
                                                                         // start the records before the constructor has made
                                                                         // it. Days already in memory are not read again.
                                                                         if (!m_history->covers(first, last))
                                                                             m_history->readDays(first, last, true);
                                                                     }}))
{
    Q_ASSERT(deps.defaults && deps.clock && deps.timeTick);
    StoreRecords& records = *m_records;
    // Order matters: each part takes references to ones made above it, as `m_merge` does to the
    // history and lifecycle.
    m_reconciler = std::make_unique<StoreReconciler>(*this, m_deps);
    m_history = std::make_unique<StoreHistory>(records, m_deps);
    m_projects = std::make_unique<StoreProjects>(records, m_deps);
    m_lifecycle = std::make_unique<TaskLifecycle>(records, m_deps, *m_projects);
    m_merge = std::make_unique<StoreMerge>(records, m_deps, *m_history, *m_lifecycle);
    m_rollback = std::make_unique<SyncRollback>(records, m_deps, *m_history, *m_reconciler);
    m_days = std::make_unique<ViewedDays>(*this, *deps.clock);
    connect(m_days.get(), &ViewedDays::spanShown, m_reconciler.get(), &StoreReconciler::startNavPull);
    // With `startLater` set, nothing is read until `start` is called.
    if (!deps.startLater)
        start();
}

void AppStore::begin()
{
    m_history->load();
    m_liveTicker.start();
    if (m_deps.outbox) {
        // The queue's own saves (the drain's) fail the same way and are shown and retried alike.
        connect(m_deps.outbox, &SyncOutbox::saveFailed, this, [this] { m_records->unsaved().settled(false); });
        // The outbox may outlive the store: a drop after the store is gone does nothing.
        m_deps.outbox->drain().setOnOpDropped([store = QPointer<AppStore>(this)](const SyncOutbox::Op& op) {
            if (store)
                store->rollback().handleDroppedOp(op);
        });
    }
    // So do the dictionary's: its next try rides on the store's.
    if (m_deps.dictionary)
        connect(m_deps.dictionary, &DictionaryManager::saveFailed, this,
                [this] { m_records->unsaved().settled(false); });
    // Last, so the records are loaded and the hooks connected before any pull.
    m_reconciler->start();
}

AppStore::~AppStore()
{
    // Default destruction would take `m_rollback` first, being declared last; the explicit resets
    // put the reconciler, then the days, ahead of it.
    m_reconciler.reset();
    m_days.reset();
}

QString AppStore::todayKey() const
{
    // The day depends on the clock's zone: 23:30 UTC on 1 March is already 2 March at UTC+1.
    return dayKeyOf(m_deps.clock->now().toMSecsSinceEpoch(), m_deps.clock->timeZone());
}

const QList<TimeEntry>& AppStore::timeEntries() const
{
    // May grow the list `loadedTimeEntries` also returns, so indices or iterators taken earlier
    // may no longer hold.
    m_records->ensureWhole();
    return m_records->list<TimeEntry>();
}

const QList<SwitchLog>& AppStore::switchLogs() const
{
    m_records->ensureWhole();
    return m_records->list<SwitchLog>();
}
