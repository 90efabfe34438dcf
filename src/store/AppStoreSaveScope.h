#pragma once

// Internal to the store's implementation files.

#include "platform/UserDefaults.h"
#include "store/AppStore.h"
#include "store/StoreOperation.h"

// One defaults transaction for one operation: its records and its outbox
// operations. `commit`, or the end of the outermost scope, writes the pending rows
// of the collections that changed and commits, and only then tells observers what
// changed; what did not commit stays pending for the next save.
class AppStore::SaveScope
{
public:
    explicit SaveScope(AppStore& store) : m_store(store)
    {
        if (m_store.m_saveDepth++ == 0) {
            m_store.m_closedNow.clear();
            m_store.m_deps.defaults->beginGroup();
        }
    }
    ~SaveScope() { commit(); }
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;

    void commit()
    {
        if (m_done)
            return;
        m_done = true;
        if (m_store.m_saveDepth > 1) {
            --m_store.m_saveDepth;
            return;
        }
        bool ok = m_store.saveChanged(); // still inside: what it tells waits too
        // An observer of the group's end may start an operation of its own.
        m_store.m_saveDepth = 0;
        ok = m_store.m_deps.defaults->endGroup() && ok;
        m_store.saveCommitted(ok);
        m_store.informCommitted();
    }

private:
    AppStore& m_store;
    bool m_done = false;
};

template <typename Change, typename Queue> void StoreOperation::saveRecomputeQueue(Change&& change, Queue&& queue)
{
    AppStore::SaveScope operation(m_records);
    const auto batch = outboxBatch(); // after the scope: its rows are written before the commit
    change();
    m_records.recomputeDerived();
    queue();
}
