/*
 * Builds a chord by joining successive held sets, then judges whether it may be stored.
 */
#include "ModifierChordRecorder.h"

namespace {

int keyCount(HotkeySource::Modifiers set)
{
    return qPopulationCount(quint32(set.toInt()) & HotkeySource::allModifierBits);
}

} // namespace

void ModifierChordRecorder::heldChanged(HotkeySource::Modifiers held)
{
    const HotkeySource::Modifiers keys =
        HotkeySource::Modifiers::fromInt(int(quint32(held.toInt()) & HotkeySource::allModifierBits));
    // Release only arms the next chord; the captured one stays, so it can be saved with no key
    // down.
    if (!keys) {
        m_awaitingFirstKey = true;
    } else if (m_awaitingFirstKey) {
        m_captured = keys;
        m_awaitingFirstKey = false;
    } else {
        // Held sets A, A+B, B leave A+B captured.
        m_captured |= keys; // a key let go in the middle of a chord stays in it
    }
}

void ModifierChordRecorder::reset()
{
    m_captured = {};
    m_awaitingFirstKey = true;
}

bool ModifierChordRecorder::canSave() const
{
    return keyCount(m_captured) >= 2 && !m_captured.testFlag(HotkeySource::Super);
}

QString ModifierChordRecorder::validationMessage() const
{
    if (!m_captured)
        return {};
    // Tested before the count, so Super alone is not answered with a request for another key.
    if (m_captured.testFlag(HotkeySource::Super))
        return QStringLiteral("Super conflicts with desktop shortcuts");
    if (keyCount(m_captured) < 2)
        return QStringLiteral("Add one more key");
    return {};
}
