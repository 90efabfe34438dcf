#include "backend/StoreAssembly.h"

#include "backend/AuthService.h"
#include "backend/SSEStream.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"

StoreAssembly::StoreAssembly(const Dependencies& deps, Options options)
{
    SyncOutbox::Dependencies outboxDeps;
    outboxDeps.defaults = deps.defaults;
    outboxDeps.clock = deps.clock;
    outboxDeps.systemEvents = deps.systemEvents;
    outboxDeps.suppression = deps.suppression;
    // Sends with the stored token, read afresh for each operation.
    outboxDeps.backend = options.outboxSends ? deps.backend : nullptr;
    outboxDeps.readToken = std::move(options.readToken);
    outboxDeps.onUnauthorized = [this](const QString& sentToken) { m_sync->handleUnauthorized(sentToken); };
    m_outbox = std::make_unique<SyncOutbox>(outboxDeps);

    SyncService::Dependencies syncDeps;
    syncDeps.outbox = m_outbox.get();
    syncDeps.clock = deps.clock;
    syncDeps.backend = deps.backend;
    syncDeps.workers = deps.workers;
    m_sync = std::make_unique<SyncService>(syncDeps);
    if (options.upToSync)
        return;

    if (options.dictionary)
        m_dictionary = std::make_unique<DictionaryManager>(DictionaryManager::Dependencies{
            deps.defaults, deps.clock, m_sync.get(), m_outbox.get(), deps.suppression});

    SSEStream::Dependencies streamDeps;
    streamDeps.backend = deps.backend;
    streamDeps.suppression = deps.suppression;
    streamDeps.outbox = m_outbox.get();
    streamDeps.systemEvents = deps.systemEvents;
    streamDeps.onUnauthorized = onUnauthorized();
    m_stream = std::make_unique<SSEStream>(streamDeps);

    AppStore::Dependencies storeDeps;
    storeDeps.defaults = deps.defaults;
    storeDeps.clock = deps.clock;
    storeDeps.timeTick = deps.tick;
    storeDeps.sync = m_sync.get();
    storeDeps.outbox = m_outbox.get();
    storeDeps.suppression = deps.suppression;
    storeDeps.dictionary = m_dictionary.get();
    storeDeps.tokens = deps.tokens;
    storeDeps.stream = options.storeHearsStream ? m_stream.get() : nullptr;
    storeDeps.systemEvents = deps.systemEvents;
    storeDeps.notifications = deps.notifications;
    storeDeps.clearSession = [this] { m_auth->clearSession(); };
    storeDeps.startLater = options.startLater;
    storeDeps.workers = deps.workers;
    m_store = std::make_unique<AppStore>(storeDeps);

    AuthService::Dependencies authDeps;
    authDeps.backend = deps.backend;
    authDeps.defaults = deps.defaults;
    authDeps.hooks.rebindOutbox = [this] { m_outbox->rebindToCurrentUser(); };
    authDeps.hooks.resetStore = [this] { m_store->resetForSignOut(); };
    authDeps.hooks.stopChangeStream = [this] { m_stream->stop(); };
    authDeps.hooks.resetTelemetry = deps.resetTelemetry;
    m_auth = std::make_unique<AuthService>(authDeps);
}

StoreAssembly::~StoreAssembly() = default;

std::function<void(const std::optional<QString>&)> StoreAssembly::onUnauthorized() const
{
    return [sync = m_sync.get()](const std::optional<QString>& sentToken) { sync->handleUnauthorized(sentToken); };
}
