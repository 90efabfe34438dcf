#pragma once

#include "ModifierChordRecorder.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class HeldModifierKeys;
class UserDefaults;

// The push-to-talk card's recorder: shows the stored hotkey and, while recording,
// the chord held in this application's windows; saves a valid chord under
// "pendro.hotkey.modifiers" in the stored bit layout. Without `keys` (a page
// shown without a desktop) nothing is ever held.
class HotkeyRecorder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding state")
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(QStringList currentGlyphs READ currentGlyphs NOTIFY changed)
    Q_PROPERTY(QString currentName READ currentName NOTIFY changed)
    Q_PROPERTY(QStringList capturedGlyphs READ capturedGlyphs NOTIFY changed)
    Q_PROPERTY(QString validationMessage READ validationMessage NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
public:
    HotkeyRecorder(UserDefaults* defaults, HeldModifierKeys* keys, QObject* parent = nullptr);

    bool recording() const { return m_recording; }
    QStringList currentGlyphs() const;
    QString currentName() const;
    QStringList capturedGlyphs() const;
    QString validationMessage() const { return m_chord.validationMessage(); }
    bool canSave() const { return m_chord.canSave(); }
    HotkeySource::Modifiers captured() const { return m_chord.captured(); }

    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // The card left the screen.
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void changed();
    void saved();

private:
    UserDefaults* m_defaults;
    ModifierChordRecorder m_chord;
    HeldModifierKeys* m_keys;
    bool m_recording = false;
};
