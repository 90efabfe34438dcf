#pragma once

#include <QObject>
#include <QString>

// What push-to-talk needs of the desktop, and how the user can provide it. Each
// status is read afresh at every call and never stored. No implementation ever
// asks for elevated rights.
class PermissionService : public QObject
{
    Q_OBJECT
public:
    enum class Need {
        Microphone,        // an audio input device
        SpeechRecognition, // the speech model on disk
        GlobalKeys,        // seeing the hotkey held while another window has the keyboard
    };
    Q_ENUM(Need)

    enum class Status {
        Granted,
        Missing,
        NeedsX11Session, // global keys only: a Wayland session hides other windows' keys
    };
    Q_ENUM(Status)

    using QObject::QObject;

    virtual Status status(Need need) const = 0;
    // Opens the desktop's settings for `need` when it can. Returns the steps the
    // app shows instead (empty when settings were opened).
    virtual QString grant(Need need) = 0;
};
