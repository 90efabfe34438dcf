#pragma once

#include "ui/onboarding/HotkeyRecorder.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class UserDefaults;
class HeldModifierKeys;
class VoiceManager;

// The settings page's push-to-talk control: the onboarding card's recorder, plus
// what recording while the voice engine runs needs: a command being spoken is
// dropped when recording starts, and the engine's own hotkey is suspended for
// exactly as long as the recording lasts (saved, cancelled or left).
class PushToTalkPicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    Q_PROPERTY(HotkeyRecorder* recorder READ recorder CONSTANT)
public:
    PushToTalkPicker(UserDefaults* defaults, HeldModifierKeys* keys, VoiceManager* voice, QObject* parent = nullptr);
    ~PushToTalkPicker() override;

    HotkeyRecorder* recorder() { return &m_recorder; }

    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void save() { m_recorder.save(); }
    Q_INVOKABLE void cancel() { m_recorder.cancel(); }
    // The picker left the screen: nothing is stored, the hotkey works again.
    Q_INVOKABLE void stop() { m_recorder.stop(); }

private:
    HotkeyRecorder m_recorder;
    QPointer<VoiceManager> m_voice;
};
