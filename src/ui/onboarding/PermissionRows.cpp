/*
 * Builds the text of a permission card from a need and its status, then turns it into a map for
 * QML. The need picks icon, title and detail, the status decides whether a problem is shown, and
 * hasBackend switches the wording for the microphone and speech cards. The steps field stays empty
 * here and is filled by OnboardingState::permissionRows.
 */
#include "PermissionRows.h"

using Need = PermissionService::Need;
using Status = PermissionService::Status;

QVariantMap PermissionRow::toVariant() const
{
    // The need travels as its int value, the same form that OnboardingState::grant takes back.
    return {
        {QStringLiteral("need"), int(need)}, {QStringLiteral("icon"), icon},       {QStringLiteral("title"), title},
        {QStringLiteral("detail"), detail},  {QStringLiteral("granted"), granted}, {QStringLiteral("problem"), problem},
        {QStringLiteral("steps"), steps},
    };
}

PermissionRow permissionRow(Need need, Status status, const QString& hotkeyName, bool hasBackend)
{
    // Only Granted counts as granted; any other status leads to a problem text below. The braces
    // follow the order of the struct's fields.
    PermissionRow row{need, {}, {}, {}, status == Status::Granted, {}, {}};
    switch (need) {
    case Need::Microphone:
        row.icon = QStringLiteral("mic.fill");
        row.title = QStringLiteral("Microphone");
        row.detail =
            hasBackend ? QStringLiteral(
                "So Pendro can hear what you say. Recordings made while you hold the hotkey are sent to our server and "
                "to a third-party AI provider (Groq) for transcription; transcripts and usage statistics are stored "
                "with your account.")
                       : QStringLiteral(
                           "So Pendro can hear what you say. Recordings made while you hold the hotkey are "
                           "transcribed on this computer; nothing leaves it, and there is no account.");
        if (!row.granted)
            row.problem = QStringLiteral("No microphone found.");
        break;
    case Need::SpeechRecognition:
        row.icon = QStringLiteral("waveform");
        row.title = QStringLiteral("Speech Recognition");
        row.detail =
            hasBackend
                ? QStringLiteral("Shows a live preview while you talk. The final transcript comes from our backend.")
                : QStringLiteral("Turns what you say into text, on this computer.");
        if (!row.granted)
            row.problem = QStringLiteral("The English speech model is not installed.");
        break;
    case Need::GlobalKeys:
        row.icon = QStringLiteral("command");
        row.title = QStringLiteral("Global hotkey");
        // The hotkey's name becomes part of the text, so a row built before the hotkey changed has
        // to be built again.
        row.detail = QStringLiteral("Lets Pendro detect %1 being held anywhere on your desktop.").arg(hotkeyName);
        // Tested before the general case, because this status is not granted either and would
        // otherwise get the text about a missing display.
        if (status == Status::NeedsX11Session)
            row.problem = QStringLiteral(
                "The hotkey needs an X11 session; under Wayland it works only while a Pendro window has the focus.");
        else if (!row.granted)
            row.problem = QStringLiteral("No X11 display found; the hotkey needs an X11 session.");
        break;
    }
    return row;
}
