#pragma once

#include "platform/HotkeySource.h"
#include "platform/desktop/ModifierKeyFilter.h"

#include <QHash>
#include <QSet>

class QSocketNotifier;
typedef struct _XDisplay Display;

// The hotkey from the whole X11 desktop: XInput2 raw key events on the root
// window, read on a connection of its own. A key that is not a modifier is
// dropped at once: its code goes no further than the check. What is held is
// reconciled with the server's key map after each batch of events, which include
// the desktop's focus changes (the root window's focus and its active window), so
// a release that never arrived (screen lock, console switch) cannot leave a key
// held past the next key or focus change; nothing is read on a clock, nor after
// keys that are no modifiers while none is held (there is nothing to mend then).
// Without an X server, or under Wayland (where an X client sees keys only while
// one of its windows has the focus), the application's own key events are used
// too and `start` answers false.
class X11HotkeySource final : public HotkeySource
{
    Q_OBJECT
public:
    explicit X11HotkeySource(QObject* parent = nullptr);
    ~X11HotkeySource() override;

    bool start() override;
    void stop() override;

    // The desktop session is Wayland (the app then runs through XWayland).
    static bool waylandSession();
    // How many times the server's key map was read since the start.
    int keymapReads() const { return m_keymapReads; }

private:
    bool openDisplay();
    void closeDisplay();
    void readKeyboardMapping();
    bool readEvents();
    void reconcile();
    void publish();

    bool m_running = false;
    bool m_global = false;
    Display* m_display = nullptr;
    int m_xiOpcode = 0;
    QSocketNotifier* m_notifier = nullptr;
    int m_keymapReads = 0;
    unsigned long m_snapshotSerial = 0;  // events older than the last key map read are stale
    QHash<int, Modifier> m_modifierKeys; // key code → modifier
    QSet<int> m_heldKeys;                // modifier key codes only
    ModifierKeyFilter m_local;
    Modifiers m_reported;
};
