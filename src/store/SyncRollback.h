#pragma once

#include "store/StoreOperation.h"

#include <QObject>

class StoreHistory;
class StoreReconciler;

// Takes back, for the sync layer, a creation the backend refused, and returns the
// records to a signed-out first launch (`AppStore::rollback`).
class SyncRollback : public QObject, public StoreOperation
{
    Q_OBJECT

public:
    // The sign-out stops `reconciler` first and has `history` forget the server's earliest day.
    SyncRollback(StoreRecords& records, const StoreDependencies& deps, StoreHistory& history,
                 StoreReconciler& reconciler)
        : StoreOperation(records, deps), m_history(history), m_reconciler(reconciler)
    {
    }

    void handleDroppedOp(const SyncOutbox::Op& op);
    void resetForSignOut();

Q_SIGNALS:
    // The records are those of a signed-out first launch: the view goes back to
    // today and every project.
    void signedOut();

private:
    StoreHistory& m_history;
    StoreReconciler& m_reconciler;
};
