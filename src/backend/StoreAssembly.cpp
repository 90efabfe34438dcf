/*
 * Builds the sync chain, then, unless the options stop there, the change stream, the store and
 * sign-in, in that order because the later parts are wired to the earlier ones. The one link back,
 * from the store to sign-in, is a callback that looks up the member when it runs, so it must not
 * be called before construction has finished.
 */
#include "backend/StoreAssembly.h"

#include "backend/AuthService.h"
#include "backend/SSEStream.h"
#include "store/AppStore.h"
#include "store/StoreChain.h"
#include "store/SyncOutbox.h"
#include "store/SyncRollback.h"
#include "store/SyncService.h"

StoreAssembly::StoreAssembly(const Dependencies& deps, const Options& options)
{
    m_chain = std::make_unique<StoreChain>(deps, options);
    if (options.upToSync)
        return;

    SSEStream::Dependencies streamDeps;
    streamDeps.backend = deps.backend;
    streamDeps.suppression = deps.suppression;
    streamDeps.outbox = &m_chain->outbox();
    streamDeps.systemEvents = deps.systemEvents;
    streamDeps.onUnauthorized = onUnauthorized();
    m_stream = std::make_unique<SSEStream>(streamDeps);

    AppStore::Dependencies storeDeps = m_chain->storeDependencies();
    storeDeps.tokens = deps.tokens;
    storeDeps.stream = options.storeHearsStream ? m_stream.get() : nullptr;
    storeDeps.notifications = deps.notifications;
    storeDeps.clearSession = [this] { m_auth->clearSession(); };
    storeDeps.startLater = options.startLater;
    m_store = std::make_unique<AppStore>(storeDeps);

    AuthService::Dependencies authDeps;
    authDeps.backend = deps.backend;
    authDeps.defaults = deps.defaults;
    authDeps.hooks.rebindOutbox = [this] { m_chain->outbox().rebindToCurrentUser(); };
    authDeps.hooks.resetStore = [this] { m_store->rollback().resetForSignOut(); };
    authDeps.hooks.stopChangeStream = [this] { m_stream->stop(); };
    authDeps.hooks.resetTelemetry = deps.resetTelemetry;
    m_auth = std::make_unique<AuthService>(authDeps);
}

// Defined here because the header only forward-declares the owned types. Members are destroyed in
// reverse order, so the chain goes last, after the parts that point into it.
StoreAssembly::~StoreAssembly() = default;

std::function<void(const std::optional<QString>&)> StoreAssembly::onUnauthorized() const
{
    // Captures the sync service rather than this object, so the callback stays usable for as long
    // as the chain lives.
    return [sync = &m_chain->sync()](const std::optional<QString>& sentToken) { sync->handleUnauthorized(sentToken); };
}
