#pragma once

#include "store/AppStore.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class DictionaryManager;
class QThreadPool;
class SuppressionWindow;
class SyncOutbox;
class SyncService;
class SystemEvents;
class TimeTick;
class UserDefaults;
struct BackendContext;

// The chain under the store that needs no session: the outbox, the sync service
// over it and the dictionary, wired once as the app wires them, and what the store
// at its end is given. Without a backend the outbox only queues. `StoreAssembly`
// adds the change stream and sign-in on top; tools and tests that want the store
// alone take this, so none of them wires it by hand.
class StoreChain
{
public:
    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        Clock* clock = nullptr;
        TimeTick* tick = nullptr;
        SuppressionWindow* suppression = nullptr;
        const BackendContext* backend = nullptr; // optional: none, and nothing is sent
        // optional: where an outbox that does not send finds whether a session exists
        std::function<std::optional<QString>()> readToken;
        SystemEvents* systemEvents = nullptr; // optional
        QThreadPool* workers = nullptr;       // optional: Qt's global pool
    };

    struct Options
    {
        // The outbox has the backend to send to (otherwise the queue only fills).
        bool outboxSends = true;
        // The chain ends at the sync service: no dictionary.
        bool upToSync = false;
        bool dictionary = true;
    };

    explicit StoreChain(const Dependencies& deps, const Options& options);
    explicit StoreChain(const Dependencies& deps) : StoreChain(deps, Options()) {}
    ~StoreChain();
    StoreChain(const StoreChain&) = delete;
    StoreChain& operator=(const StoreChain&) = delete;

    SyncOutbox& outbox() const { return *m_outbox; }
    SyncService& sync() const { return *m_sync; }
    DictionaryManager* dictionary() const { return m_dictionary.get(); }

    // A dictionary over what is stored now, in place of the one before (a restart
    // of it); `defaults` another view of the chain's file, none the chain's own.
    DictionaryManager& openDictionary(UserDefaults* defaults = nullptr);

    // What the store at the end of the chain is given; the caller adds what lies
    // outside it (the session, the change stream) and makes the store.
    AppStore::Dependencies storeDependencies() const;

private:
    Dependencies m_deps;
    std::unique_ptr<SyncOutbox> m_outbox;
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<DictionaryManager> m_dictionary;
};
