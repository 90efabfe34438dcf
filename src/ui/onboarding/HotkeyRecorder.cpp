/*
 * Runs a recording session around the chord recorder. `startRecording` clears the chord and
 * installs the key watcher, whose changes feed the chord until `save` or `cancel` removes the
 * watcher again. Stored hotkey and session share one `changed` signal.
 */
#include "HotkeyRecorder.h"

#include "platform/HeldModifierKeys.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "voice/PushToTalkHotkey.h"

HotkeyRecorder::HotkeyRecorder(UserDefaults* defaults, HeldModifierKeys* keys, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_keys(keys)
{
    if (m_keys)
        connect(m_keys, &HeldModifierKeys::heldChanged, this, [this](HotkeySource::Modifiers held) {
            // Key changes outside a session must not alter the chord.
            if (!m_recording)
                return;
            m_chord.heldChanged(held);
            Q_EMIT changed();
        });
    if (m_defaults)
        connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == SettingsKeys::hotkeyModifiers)
                Q_EMIT changed();
        });
}

QStringList HotkeyRecorder::currentGlyphs() const
{
    // Without settings a default-constructed hotkey is shown.
    return m_defaults ? PushToTalkHotkey::current(*m_defaults).glyphs() : PushToTalkHotkey{}.glyphs();
}

QString HotkeyRecorder::currentName() const
{
    return m_defaults ? PushToTalkHotkey::current(*m_defaults).displayName() : PushToTalkHotkey{}.displayName();
}

QStringList HotkeyRecorder::capturedGlyphs() const
{
    return PushToTalkHotkey{quint32(m_chord.captured().toInt())}.glyphs();
}

void HotkeyRecorder::startRecording()
{
    if (m_recording)
        return;
    m_chord.reset();
    m_recording = true;
    if (m_keys)
        m_keys->install();
    Q_EMIT changed();
}

void HotkeyRecorder::save()
{
    // Checked here too, so an invalid chord is not stored whatever the caller does.
    if (!m_recording || !m_chord.canSave())
        return;
    if (m_defaults)
        m_defaults->setInteger(SettingsKeys::hotkeyModifiers, qint64(quint32(m_chord.captured().toInt())));
    if (m_keys)
        m_keys->remove();
    // Cleared before the signals, so listeners to `saved` find the session over; the chord itself
    // stays readable.
    m_recording = false;
    Q_EMIT changed();
    Q_EMIT saved();
}

void HotkeyRecorder::cancel()
{
    if (m_keys)
        m_keys->remove();
    m_chord.reset();
    m_recording = false;
    Q_EMIT changed();
}

void HotkeyRecorder::stop()
{
    // After a save this does nothing, whereas `cancel` would clear the captured chord.
    if (m_recording)
        cancel();
}
