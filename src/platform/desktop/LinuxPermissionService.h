#pragma once

#include "platform/PermissionService.h"

#include <QStringList>

#include <functional>

// What this desktop really gates: an audio input device, the speech model's
// files, and an X11 session for keys held in other windows. "Grant" can only
// open the sound settings (a fixed program with fixed arguments, no shell);
// everything else is explained in the app.
class LinuxPermissionService final : public PermissionService
{
    Q_OBJECT
public:
    struct Environment
    {
        std::function<bool()> hasAudioInput;  // unset: the audio module's input devices
        QString speechModelDir;               // unset: the Debian model's folder
        std::function<bool()> waylandSession; // unset: the session's environment
        std::function<bool()> x11Display;     // unset: $DISPLAY
        // Starts `program` (a bare name) detached; false when it is not installed.
        std::function<bool(const QString& program, const QStringList& arguments)> launch;
    };

    static inline const QString debianSpeechModelDir = QStringLiteral("/usr/share/pocketsphinx/model/en-us");

    explicit LinuxPermissionService(Environment env = {}, QObject* parent = nullptr);

    Status status(Need need) const override;
    QString grant(Need need) override;

private:
    Environment m_env;
};
