#pragma once

#include "platform/HotkeySource.h"

#include <QString>

// Records one push-to-talk chord from the changes of the held modifier set: every
// key pressed since all keys were last up belongs to the chord, and a chord begun
// after a full release replaces the previous one. Pure state, no events.
class ModifierChordRecorder
{
public:
    // The held set changed; bits outside the four modifiers are ignored.
    void heldChanged(HotkeySource::Modifiers held);
    // Starts over with nothing captured (a new recording).
    void reset();

    HotkeySource::Modifiers captured() const { return m_captured; }
    // At least two keys, none of them Super.
    bool canSave() const;
    // Why the chord cannot be saved; empty when it can or nothing is captured.
    QString validationMessage() const;

private:
    HotkeySource::Modifiers m_captured;
    bool m_awaitingFirstKey = true;
};
