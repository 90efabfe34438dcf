#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppStore;
class AuthService;
class Clock;
class DictionaryManager;
class NotificationCenter;
class QThreadPool;
class SSEStream;
class SuppressionWindow;
class SyncOutbox;
class SyncService;
class SystemEvents;
class TimeTick;
class TokenStore;
class UserDefaults;
struct BackendContext;

// The store and the chain that keeps it in step with the backend: outbox, sync
// service, dictionary, change stream and sign-in, wired once, as the app runs
// them. Tests and benches ask for less through `Options`; nothing else builds
// this chain by hand, so a wiring the app changes is the wiring they test.
class StoreAssembly
{
public:
    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        Clock* clock = nullptr;
        TimeTick* tick = nullptr;
        SuppressionWindow* suppression = nullptr;
        const BackendContext* backend = nullptr;
        TokenStore* tokens = nullptr;
        SystemEvents* systemEvents = nullptr;       // optional
        NotificationCenter* notifications = nullptr; // optional: session expiry clears the session
        QThreadPool* workers = nullptr;              // optional: Qt's global pool
        std::function<void()> resetTelemetry;        // optional: sign-out's last step
    };

    struct Options
    {
        // The chain ends at the sync service: no dictionary, stream, store or sign-in.
        bool upToSync = false;
        // The queue only fills; `readToken` then says whether a session exists.
        bool outboxSends = true;
        std::function<std::optional<QString>()> readToken;
        bool dictionary = true;
        // The store hears the change stream (the stream is made either way, so
        // sign-out can stop it).
        bool storeHearsStream = true;
        // The app maps its first window before the history is read.
        bool startLater = false;
    };

    StoreAssembly(const Dependencies& deps, Options options);
    ~StoreAssembly();
    StoreAssembly(const StoreAssembly&) = delete;
    StoreAssembly& operator=(const StoreAssembly&) = delete;

    SyncOutbox& outbox() const { return *m_outbox; }
    SyncService& sync() const { return *m_sync; }
    DictionaryManager* dictionary() const { return m_dictionary.get(); }
    SSEStream* stream() const { return m_stream.get(); }
    AppStore* store() const { return m_store.get(); }
    AuthService* auth() const { return m_auth.get(); }

    // The one session-expiry step that every client hands the token a 401 answered.
    std::function<void(const std::optional<QString>&)> onUnauthorized() const;

private:
    std::unique_ptr<SyncOutbox> m_outbox;
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<DictionaryManager> m_dictionary;
    std::unique_ptr<SSEStream> m_stream;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<AuthService> m_auth;
};
