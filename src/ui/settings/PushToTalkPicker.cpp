/*
 * Ties the recorder to the voice engine through one handler: whatever ends or starts a recording,
 * the engine's suspension follows the recorder's state.
 */
#include "PushToTalkPicker.h"

#include "voice/VoiceManager.h"

PushToTalkPicker::PushToTalkPicker(UserDefaults* defaults, HeldModifierKeys* keys, VoiceManager* voice, QObject* parent)
    : QObject(parent), m_recorder(defaults, keys), m_voice(voice)
{
    connect(&m_recorder, &HotkeyRecorder::changed, this, [this] {
        if (m_voice && m_voice->hotkeySuspended() != m_recorder.recording())
            m_voice->setHotkeySuspended(m_recorder.recording());
    });
}

PushToTalkPicker::~PushToTalkPicker()
{
    // Stopped while the handler is still connected, so the engine can still be told.
    m_recorder.stop();
}

void PushToTalkPicker::startRecording()
{
    if (m_recorder.recording())
        return;
    // A command being spoken is dropped; one already being transcribed goes on.
    if (m_voice && m_voice->phase() == VoiceManager::Phase::Listening)
        m_voice->cancelListening();
    m_recorder.startRecording();
}
