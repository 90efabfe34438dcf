#pragma once

#include "platform/HotkeySource.h"

#include <QStringList>

#include <optional>

class UserDefaults;

// The modifier combination held while speaking, in the stored bit layout.
struct PushToTalkHotkey
{
    static constexpr quint32 defaultBits = HotkeySource::Control | HotkeySource::Alt | HotkeySource::Shift;

    quint32 modifiers = defaultBits;

    // Keeps the four modifier bits; nothing left, a negative or an absent value: the default.
    static PushToTalkHotkey fromStored(std::optional<qint64> stored);
    // Read afresh at every call, so a combination saved in the settings applies at once.
    static PushToTalkHotkey current(const UserDefaults& defaults);

    // One key label per modifier, in the order Control, Alt, Shift, Super: the
    // one rule for key names wherever the hotkey is shown.
    QStringList glyphs() const;
    // Their names joined with " + ".
    QString displayName() const;
    // Every modifier of the hotkey is held; others held as well do not matter.
    bool isHeld(HotkeySource::Modifiers held) const;

    friend bool operator==(const PushToTalkHotkey&, const PushToTalkHotkey&) = default;
};
