#pragma once

#include <QFlags>
#include <QObject>

// Where the push-to-talk hotkey comes from: the set of modifier keys held right
// now, reported at every change, whichever window (ours or another) has the
// keyboard. Only modifier keys are ever looked at; other keys are neither kept
// nor reported.
class HotkeySource : public QObject
{
    Q_OBJECT
public:
    // The bits of the stored hotkey ("pendro.hotkey.modifiers"); the layout is
    // kept as stored, with Alt in the bit of Option and Super in that of Command.
    enum Modifier : quint32 {
        Shift = 0x20000,
        Control = 0x40000,
        Alt = 0x80000,
        Super = 0x100000,
    };
    Q_DECLARE_FLAGS(Modifiers, Modifier)
    static constexpr quint32 allModifierBits = 0x1E0000;

    using QObject::QObject;

    // Begins reporting. True when changes are reported from the whole desktop;
    // false when only changes inside the application can be seen (no global
    // access), which still counts as started. Starting twice changes nothing.
    virtual bool start() = 0;
    // Ends reporting; no signal is emitted after it returns.
    virtual void stop() = 0;

Q_SIGNALS:
    // One per change of the held set, carrying the whole set. May be emitted on
    // any thread: receivers on the main thread get it queued.
    void modifiersChanged(HotkeySource::Modifiers held);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(HotkeySource::Modifiers)
