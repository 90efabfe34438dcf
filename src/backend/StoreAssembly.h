#pragma once

#include "store/StoreChain.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppStore;
class AuthService;
class NotificationCenter;
class SSEStream;
class TokenStore;

// The store and the chain that keeps it in step with the backend: the store-only
// chain (outbox, sync service, dictionary) with the change stream and sign-in on
// top, wired once, as the app runs them. Tests and benches ask for less through
// `Options`, or take `StoreChain` alone; nothing else builds this chain by hand,
// so a wiring the app changes is the wiring they test.
class StoreAssembly
{
public:
    // The chain's own, and what the session and the stream need besides.
    struct Dependencies : StoreChain::Dependencies
    {
        TokenStore* tokens = nullptr;
        NotificationCenter* notifications = nullptr; // optional: session expiry clears the session
        std::function<void()> resetTelemetry;        // optional: sign-out's last step
    };

    // `upToSync` ends the chain at the sync service: no dictionary, stream, store or sign-in.
    struct Options : StoreChain::Options
    {
        // The store hears the change stream (the stream is made either way, so
        // sign-out can stop it).
        bool storeHearsStream = true;
        // The app maps its first window before the history is read.
        bool startLater = false;
    };

    StoreAssembly(const Dependencies& deps, const Options& options);
    ~StoreAssembly();
    StoreAssembly(const StoreAssembly&) = delete;
    StoreAssembly& operator=(const StoreAssembly&) = delete;

    SyncOutbox& outbox() const { return m_chain->outbox(); }
    SyncService& sync() const { return m_chain->sync(); }
    DictionaryManager* dictionary() const { return m_chain->dictionary(); }
    SSEStream* stream() const { return m_stream.get(); }
    AppStore* store() const { return m_store.get(); }
    AuthService* auth() const { return m_auth.get(); }

    // The one session-expiry step that every client hands the token a 401 answered.
    std::function<void(const std::optional<QString>&)> onUnauthorized() const;

private:
    std::unique_ptr<StoreChain> m_chain;
    std::unique_ptr<SSEStream> m_stream;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<AuthService> m_auth;
};
