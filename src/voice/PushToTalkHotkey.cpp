/*
 * Reads the push-to-talk combination from the settings, names its keys and tests whether it is
 * held. Both the labels and the display name come from walking one key table, so the order of its
 * rows is the order shown.
 */
#include "voice/PushToTalkHotkey.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <array>

namespace {

struct Key
{
    quint32 bit;
    const char16_t* glyph;
    const char16_t* name;
};

// Display order, not bit order. The keys are named as this desktop's keyboards name them.
constexpr std::array<Key, 4> keys{{
    {HotkeySource::Control, u"Ctrl", u"Control"},
    {HotkeySource::Alt, u"Alt", u"Alt"},
    {HotkeySource::Shift, u"Shift", u"Shift"},
    {HotkeySource::Super, u"Super", u"Super"},
}};

} // namespace

PushToTalkHotkey PushToTalkHotkey::fromStored(std::optional<qint64> stored)
{
    if (!stored || *stored < 0)
        return {};
    // Masking drops unknown bits. If that leaves 0, the default is used, since a hotkey without
    // keys could not be held.
    const quint32 bits = quint32(quint64(*stored) & HotkeySource::allModifierBits);
    return bits ? PushToTalkHotkey{bits} : PushToTalkHotkey{};
}

PushToTalkHotkey PushToTalkHotkey::current(const UserDefaults& defaults)
{
    return fromStored(defaults.integer(SettingsKeys::hotkeyModifiers));
}

QStringList PushToTalkHotkey::glyphs() const
{
    QStringList out;
    for (const Key& k : keys) {
        if (modifiers & k.bit)
            out << QString::fromUtf16(k.glyph);
    }
    return out;
}

QString PushToTalkHotkey::displayName() const
{
    QStringList names;
    for (const Key& k : keys) {
        if (modifiers & k.bit)
            names << QString::fromUtf16(k.name);
    }
    return names.join(QStringLiteral(" + "));
}

bool PushToTalkHotkey::isHeld(HotkeySource::Modifiers held) const
{
    // Without the test for 0, an empty combination would count as held at every moment, because 0
    // & 0 equals 0.
    const quint32 mine = modifiers & HotkeySource::allModifierBits;
    return mine != 0 && (quint32(held.toInt()) & mine) == mine;
}
