#pragma once

#include "platform/Clock.h"
#include "platform/HotkeySource.h"
#include "platform/desktop/ModifierKeyFilter.h"

#include <QHash>
#include <QSet>

#include <chrono>

class QSocketNotifier;
typedef struct _XDisplay Display;

// The hotkey from the whole X11 desktop: XInput2 raw key events on the root
// window, read on a connection of its own. A key that is not a modifier is
// dropped at once: its code goes no further than the check. What is held is
// reconciled with the server's key map after each batch of events and on a slow
// timer, so a release that never arrived (screen lock, console switch) cannot
// leave a key held. Without an X server, or under Wayland (where an X client
// sees keys only while one of its windows has the focus), the application's own
// key events are used too and `start` answers false.
class X11HotkeySource final : public HotkeySource
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds reconcileEvery{1000};

    explicit X11HotkeySource(Clock& clock, QObject* parent = nullptr);
    ~X11HotkeySource() override;

    bool start() override;
    void stop() override;

    // The desktop session is Wayland (the app then runs through XWayland).
    static bool waylandSession();

private:
    bool openDisplay();
    void closeDisplay();
    void readKeyboardMapping();
    void readEvents();
    void reconcile();
    void scheduleReconcile();
    void publish();

    Clock& m_clock;
    bool m_running = false;
    bool m_global = false;
    Display* m_display = nullptr;
    int m_xiOpcode = 0;
    QSocketNotifier* m_notifier = nullptr;
    Clock::TimerId m_timer = 0;
    unsigned long m_snapshotSerial = 0; // events older than the last key map read are stale
    QHash<int, Modifier> m_modifierKeys;  // key code → modifier
    QSet<int> m_heldKeys;                 // modifier key codes only
    ModifierKeyFilter m_local;
    Modifiers m_reported;
};
