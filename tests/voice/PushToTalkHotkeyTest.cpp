/*
 * Pins how a push-to-talk hotkey is read from a stored number and matched against the modifiers
 * held down. The first table sends stored values through fromStored and checks the bits, glyphs
 * and display name that result, with one default where nothing usable is stored. The second skips
 * that step: it builds the hotkey straight from its bits and asks isHeld about a set of keys.
 */
#include "voice/PushToTalkHotkey.h"

#include <gtest/gtest.h>

namespace {

struct StoredCase
{
    std::optional<qint64> stored;
    // Expected after the fallback and the masking: 0x1E0000 | 0x100 comes back as 0x1E0000, the
    // stray low bit gone.
    quint32 bits;
    QStringList glyphs;
    QString name;
};

const QStringList defaultGlyphs{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift")};
const QString defaultName = QStringLiteral("Control + Alt + Shift");

} // namespace

TEST(PushToTalkHotkey, StoredValuesKeepTheirBitLayout)
{
    // Negative values need a check of their own, since masking alone would not reject them: -1 has
    // all four modifier bits set, and -(0x40000 | 0x20000) masked with 0x1E0000 leaves 0x1A0000,
    // which is not zero.
    const QList<StoredCase> cases{
        {std::nullopt, 0xE0000, defaultGlyphs, defaultName},
        {0, 0xE0000, defaultGlyphs, defaultName},
        {-1, 0xE0000, defaultGlyphs, defaultName},
        {-(0x40000 | 0x20000), 0xE0000, defaultGlyphs, defaultName},              // any negative value
        {0x10000, 0xE0000, defaultGlyphs, defaultName},                           // Caps Lock alone
        {0x1, 0xE0000, defaultGlyphs, defaultName},                               // only bits outside the four
        {0x100000, 0x100000, {QStringLiteral("Super")}, QStringLiteral("Super")}, // Command alone
        {0x80000 | 0x40000, 0xC0000, {QStringLiteral("Ctrl"), QStringLiteral("Alt")}, QStringLiteral("Control + Alt")},
        {0x1E0000 | 0x100,
         0x1E0000,
         {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift"), QStringLiteral("Super")},
         QStringLiteral("Control + Alt + Shift + Super")},
        {0x20000, 0x20000, {QStringLiteral("Shift")}, QStringLiteral("Shift")},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.stored ? QString::number(*c.stored, 16).toStdString() : "absent");
        const PushToTalkHotkey hotkey = PushToTalkHotkey::fromStored(c.stored);
        EXPECT_EQ(hotkey.modifiers, c.bits);
        EXPECT_EQ(hotkey.glyphs(), c.glyphs);
        EXPECT_EQ(hotkey.displayName(), c.name);
    }
}

TEST(PushToTalkHotkey, HeldWhenEveryKeyOfTheHotkeyIsDown)
{
    using M = HotkeySource;
    struct Case
    {
        quint32 hotkey;
        quint32 held;
        bool isHeld;
    };
    // The hotkey's keys must be a subset of those held: 0xC0000 matches while Shift is down too,
    // but 0xE0000 fails when Shift is missing.
    const QList<Case> cases{
        {0xE0000, M::Control, false},
        {0xE0000, M::Control | M::Alt, false},
        {0xE0000, M::Control | M::Alt | M::Shift, true},
        {0xE0000, M::Control | M::Alt | M::Shift | M::Super, true}, // an extra modifier does not matter
        {0xC0000, M::Control | M::Alt | M::Shift, true},
        {0x100000, M::Super, true},
        {0x100000, 0, false},
        {0xE0000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(c.hotkey, 0, 16).arg(c.held, 0, 16).toStdString());
        EXPECT_EQ(PushToTalkHotkey{c.hotkey}.isHeld(HotkeySource::Modifiers::fromInt(int(c.held))), c.isHeld);
    }
}
