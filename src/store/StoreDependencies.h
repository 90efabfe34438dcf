#pragma once

#include <functional>

class ChangeStream;
class Clock;
class DictionaryManager;
class NotificationCenter;
class QThreadPool;
class SuppressionWindow;
class SyncOutbox;
class SyncService;
class SystemEvents;
class TimeTick;
class TokenStore;
class UserDefaults;

// What the store and its parts are given: the defaults file, the clock, and the
// services they tell of changes (`AppStore::Dependencies`).
struct StoreDependencies
{
    UserDefaults* defaults = nullptr;
    Clock* clock = nullptr;
    TimeTick* timeTick = nullptr;
    // The sync layer. Without it the store changes only local state (some tests).
    SyncService* sync = nullptr;
    SyncOutbox* outbox = nullptr;
    // The change stream's quiet window, moved by every local change.
    SuppressionWindow* suppression = nullptr;
    // Without it no project is active and no dictionary is touched.
    DictionaryManager* dictionary = nullptr;
    // Server reconciliation: the session token decides whether the store pulls,
    // the change stream signals server changes, the system tells of wake,
    // activation and time-zone changes. Each may be absent (signed-out tests).
    TokenStore* tokens = nullptr;
    ChangeStream* stream = nullptr;
    SystemEvents* systemEvents = nullptr;
    // On "pendroSessionExpired" the session is cleared (the sign-in service's
    // step, which ends in `resetForSignOut`).
    NotificationCenter* notifications = nullptr;
    std::function<void()> clearSession;
    // The app maps its first window before the history is read: it calls
    // `start` once that frame is shown. Tests start at once.
    bool startLater = false;
    // Where long reads of the history run; none: Qt's global pool.
    QThreadPool* workers = nullptr;
};
