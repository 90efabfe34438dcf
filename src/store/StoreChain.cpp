/*
 * Builds the outbox, then the sync service that points to it, then perhaps a dictionary that
 * points to both. The parts hold raw pointers, so the order of construction matters.
 */
#include "store/StoreChain.h"

#include "store/DictionaryManager.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"

StoreChain::StoreChain(const Dependencies& deps, const Options& options) : m_deps(deps)
{
    SyncOutbox::Dependencies outboxDeps;
    outboxDeps.defaults = deps.defaults;
    outboxDeps.clock = deps.clock;
    outboxDeps.systemEvents = deps.systemEvents;
    outboxDeps.suppression = deps.suppression;
    // Sends with the stored token, read afresh for each operation.
    outboxDeps.backend = options.outboxSends ? deps.backend : nullptr;
    outboxDeps.readToken = deps.readToken;
    // `m_sync` is still null here and is looked up when the callback runs, which must not be
    // before the constructor has set it.
    outboxDeps.onUnauthorized = [this](const QString& sentToken) { m_sync->handleUnauthorized(sentToken); };
    m_outbox = std::make_unique<SyncOutbox>(outboxDeps);

    SyncService::Dependencies syncDeps;
    syncDeps.outbox = m_outbox.get();
    syncDeps.clock = deps.clock;
    syncDeps.backend = deps.backend;
    syncDeps.workers = deps.workers;
    m_sync = std::make_unique<SyncService>(syncDeps);

    // `upToSync` wins over `dictionary`, which is true by default.
    if (options.dictionary && !options.upToSync)
        openDictionary();
}

StoreChain::~StoreChain() = default;

DictionaryManager& StoreChain::openDictionary(UserDefaults* defaults)
{
    // The old dictionary is destroyed before the new one is made; assignment alone would let both
    // live at once. Earlier references and pointers to it dangle.
    m_dictionary.reset();
    m_dictionary = std::make_unique<DictionaryManager>(DictionaryManager::Dependencies{
        defaults ? defaults : m_deps.defaults, m_deps.clock, m_sync.get(), m_outbox.get(), m_deps.suppression});
    return *m_dictionary;
}

// Hands out raw pointers, so the chain must outlive the store, and a later `openDictionary` leaves
// `dictionary` here stale.
AppStore::Dependencies StoreChain::storeDependencies() const
{
    AppStore::Dependencies d;
    d.defaults = m_deps.defaults;
    d.clock = m_deps.clock;
    d.timeTick = m_deps.tick;
    d.sync = m_sync.get();
    d.outbox = m_outbox.get();
    d.suppression = m_deps.suppression;
    d.dictionary = m_dictionary.get();
    d.systemEvents = m_deps.systemEvents;
    d.workers = m_deps.workers;
    return d;
}
