/*
 * Tells whether a microphone, the speech model and global keys can be used here, and either opens
 * a settings program or returns instructions for the user. The constructor fills each unset entry
 * of the environment, after which status and grant ask only through it. A status is worked out
 * anew on each call, so a change made meanwhile shows at the next question.
 */
#include "platform/desktop/LinuxPermissionService.h"

#include "platform/AudioDevices.h"
#include "platform/desktop/X11HotkeySource.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The program is looked up in PATH first; a true result means that it was started, not that it did
// anything useful.
bool launchDetached(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    return !path.isEmpty() && QProcess::startDetached(path, arguments);
}

} // namespace

LinuxPermissionService::LinuxPermissionService(Environment env, QObject* parent)
    : PermissionService(parent), m_env(std::move(env))
{
    // An empty std::function throws when called, so each gap is filled here and the methods below
    // call the entries unchecked.
    if (!m_env.hasAudioInput)
        m_env.hasAudioInput = [] {
            // the first question loads the audio module
            AudioDevices* devices = AudioDevices::load();
            return devices && devices->hasInput();
        };
    if (m_env.speechModelDir.isEmpty())
        m_env.speechModelDir = debianSpeechModelDir;
    if (!m_env.waylandSession)
        m_env.waylandSession = [] { return X11HotkeySource::waylandSession(); };
    if (!m_env.x11Display)
        m_env.x11Display = [] { return !qEnvironmentVariableIsEmpty("DISPLAY"); };
    if (!m_env.launch)
        m_env.launch = launchDetached;
}

PermissionService::Status LinuxPermissionService::status(Need need) const
{
    switch (need) {
    case Need::Microphone: return m_env.hasAudioInput() ? Status::Granted : Status::Missing;
    case Need::SpeechRecognition: {
        // the acoustic model, the dictionary and the language model
        const QDir dir(m_env.speechModelDir);
        // The acoustic model is a folder inside the model folder, so the default path ends in
        // en-us/en-us; all three parts must be there.
        const bool present = QFileInfo(dir.filePath(QStringLiteral("en-us"))).isDir()
                             && QFileInfo::exists(dir.filePath(QStringLiteral("cmudict-en-us.dict")))
                             && QFileInfo::exists(dir.filePath(QStringLiteral("en-us.lm.bin")));
        return present ? Status::Granted : Status::Missing;
    }
    case Need::GlobalKeys:
        // Asked before the display, because a Wayland session usually sets DISPLAY too, for
        // Xwayland, and would otherwise count as granted.
        if (m_env.waylandSession())
            return Status::NeedsX11Session;
        return m_env.x11Display() ? Status::Granted : Status::Missing;
    }
    return Status::Missing;
}

// An empty result means that a settings program was started; otherwise the text is for the user to
// follow.
QString LinuxPermissionService::grant(Need need)
{
    switch (need) {
    case Need::Microphone:
        // The second program is tried only when the first could not be started.
        if (m_env.launch(QStringLiteral("gnome-control-center"), {QStringLiteral("sound")})
            || m_env.launch(QStringLiteral("pavucontrol"), {}))
            return {};
        return QStringLiteral(
            "Connect a microphone, then choose it as the input device in your desktop's sound settings.");
    case Need::SpeechRecognition:
        return QStringLiteral(
            "Install the package \"pocketsphinx-en-us\" with your software manager, then come back to this page.");
    case Need::GlobalKeys:
        return QStringLiteral("Log out, choose an X11 (Xorg) session on the login screen and log in again. "
                              "Under Wayland the hotkey works only while a Pendro window has the focus.");
    }
    return {};
}
