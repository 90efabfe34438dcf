#include "HotkeyRecorder.h"

#include "platform/UserDefaults.h"
#include "voice/PushToTalkHotkey.h"

HotkeyRecorder::HotkeyRecorder(UserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    connect(&m_keys, &ModifierKeyFilter::heldChanged, this, [this](HotkeySource::Modifiers held) {
        m_chord.heldChanged(held);
        Q_EMIT changed();
    });
    if (m_defaults)
        connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == PushToTalkHotkey::settingsKey)
                Q_EMIT changed();
        });
}

QStringList HotkeyRecorder::currentGlyphs() const
{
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
    m_keys.install();
    Q_EMIT changed();
}

void HotkeyRecorder::save()
{
    if (!m_recording || !m_chord.canSave())
        return;
    if (m_defaults)
        m_defaults->setInteger(PushToTalkHotkey::settingsKey, qint64(quint32(m_chord.captured().toInt())));
    m_keys.remove();
    m_recording = false;
    Q_EMIT changed();
    Q_EMIT saved();
}

void HotkeyRecorder::cancel()
{
    m_keys.remove();
    m_chord.reset();
    m_recording = false;
    Q_EMIT changed();
}

void HotkeyRecorder::stop()
{
    if (m_recording)
        cancel();
}
