/*
 * Construction keeps the dependencies and asserts an outbox and a clock.
 */
#include "store/SyncService.h"

SyncService::SyncService(const Dependencies& deps, QObject* parent) : QObject(parent), m_deps(deps)
{
    Q_ASSERT(m_deps.outbox && m_deps.clock);
}
