#pragma once

// Internal to the store's implementation files.

#include "platform/UserDefaults.h"
#include "store/AppStore.h"

// One defaults transaction for the saves of one operation (UserDefaults::Group,
// reading the commit's result). `commit`, or the end of the outermost scope, tells
// observers which collections changed, writes each of them once and commits; the
// operation then recomputes and syncs.
class AppStore::SaveScope
{
public:
    explicit SaveScope(AppStore& store) : m_store(store)
    {
        if (m_store.m_saveDepth++ == 0) {
            m_unreadableBefore = m_store.m_unreadableKeys;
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
        if (--m_store.m_saveDepth > 0)
            return;
        m_store.saveChanged();
        if (!m_store.m_deps.defaults->endGroup()) {
            // Rolled back: the backups of unreadable values went too, so keep them pending.
            m_store.m_unreadableKeys.unite(m_unreadableBefore);
        }
    }

private:
    AppStore& m_store;
    QSet<QString> m_unreadableBefore;
    bool m_done = false;
};
