#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class PermissionService;
class SystemEvents;
class UserDefaults;
class VoiceManager;

// The voice settings window's form: the voice engine's switch, the push-to-talk
// hotkey as stored, what push-to-talk has of the desktop (read afresh when the
// window shows and whenever the app becomes active while it shows, never stored:
// asking for a microphone loads the sound server's libraries) and the media
// switch. The switches bind straight to their keys; only a change of the voice
// switch is passed to the engine.
class VoiceSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    Q_PROPERTY(bool voiceEnabled READ voiceEnabled WRITE setVoiceEnabled NOTIFY changed)
    Q_PROPERTY(bool pauseMedia READ pauseMedia WRITE setPauseMedia NOTIFY changed)
    Q_PROPERTY(QString shortcutText READ shortcutText NOTIFY changed)
    Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
    // { title, text, granted, canOpen, steps } for speech, microphone and global keys.
    Q_PROPERTY(QVariantList permissions READ permissions NOTIFY permissionsChanged)
    // Whether the window shows the form; set by the view.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        VoiceManager* voice = nullptr;
        PermissionService* permissions = nullptr; // none: every need shows as missing
        SystemEvents* systemEvents = nullptr;     // optional: activation re-reads the permissions
    };

    explicit VoiceSettingsModel(const Dependencies& deps, QObject* parent = nullptr);

    bool voiceEnabled() const;
    void setVoiceEnabled(bool on);
    bool pauseMedia() const;
    void setPauseMedia(bool on);
    QString shortcutText() const;
    QString footerText() const;
    QVariantList permissions() const;
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    Q_INVOKABLE void refreshPermissions();
    // Opens the desktop's settings for the row's need, or shows the steps instead.
    Q_INVOKABLE void openSettings(int row);

Q_SIGNALS:
    void changed();
    void permissionsChanged();
    void shownChanged();

private:
    Dependencies m_deps;
    QPointer<VoiceManager> m_voice;
    QVariantList m_permissions;
    bool m_shown = false;
    QStringList m_steps; // by row, once "Open Settings" could not open them
};
