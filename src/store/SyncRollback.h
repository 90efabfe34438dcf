#pragma once

#include "store/StoreOperation.h"

#include <QObject>

// Takes back, for the sync layer, a creation the backend refused, and returns the
// records to a signed-out first launch (`AppStore::rollback`).
class SyncRollback : public QObject, public StoreOperation
{
    Q_OBJECT

public:
    explicit SyncRollback(AppStore& records) : StoreOperation(records) {}

    void handleDroppedOp(const SyncOutbox::Op& op);
    void resetForSignOut();

Q_SIGNALS:
    // The records are those of a signed-out first launch: the view goes back to
    // today and every project.
    void signedOut();
};
