/*
 * Serves the voice form from two sources. The switches and hotkey texts are read from the defaults
 * store on each call and announced by its change signal, while the permission rows are a snapshot
 * that refreshPermissions rebuilds. That happens on showing, on activation while shown, and after
 * openSettings, whose returned steps are kept by row and shown through the same rebuild.
 */
#include "VoiceSettingsModel.h"

#include "platform/PermissionService.h"
#include "platform/SettingsKeys.h"
#include "platform/SystemEvents.h"
#include "platform/UserDefaults.h"
#include "ui/onboarding/PermissionRows.h"
#include "voice/PushToTalkHotkey.h"
#include "voice/VoiceManager.h"

namespace {

using Need = PermissionService::Need;
using Status = PermissionService::Status;

// The rows in the order the form shows them.
constexpr Need rowNeeds[] = {Need::SpeechRecognition, Need::Microphone, Need::GlobalKeys};

} // namespace

// m_steps gets one empty entry for each row up front, so it can be indexed by row at any time.
VoiceSettingsModel::VoiceSettingsModel(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps), m_voice(deps.voice), m_steps(std::size(rowNeeds))
{
    connect(m_deps.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsKeys::voiceEnabled || key == SettingsKeys::voicePauseMedia
            || key == SettingsKeys::hotkeyModifiers)
            Q_EMIT changed();
    });
    if (m_deps.systemEvents)
        connect(m_deps.systemEvents, &SystemEvents::didBecomeActive, this, [this] {
            if (m_shown)
                refreshPermissions();
        });
}

void VoiceSettingsModel::setShown(bool shown)
{
    // Stores the new value and compares the old one in one step, so setting the same value again
    // neither reads the permissions nor signals.
    if (std::exchange(m_shown, shown) == shown)
        return;
    // Read before the signal, so a view that reacts to shownChanged finds fresh rows.
    if (shown)
        refreshPermissions();
    Q_EMIT shownChanged();
}

bool VoiceSettingsModel::voiceEnabled() const
{
    return m_deps.defaults->boolean(SettingsKeys::voiceEnabled).value_or(true);
}

void VoiceSettingsModel::setVoiceEnabled(bool on)
{
    // Compares with the value in effect: with no key stored, turning the switch on changes nothing
    // and stores nothing, while turning it off goes through.
    if (voiceEnabled() == on)
        return;
    if (m_voice)
        m_voice->setEnabled(on); // stores the key too
    else
        m_deps.defaults->setBool(SettingsKeys::voiceEnabled, on);
}

bool VoiceSettingsModel::pauseMedia() const
{
    return m_deps.defaults->boolean(SettingsKeys::voicePauseMedia).value_or(false);
}

void VoiceSettingsModel::setPauseMedia(bool on)
{
    if (pauseMedia() != on)
        m_deps.defaults->setBool(SettingsKeys::voicePauseMedia, on);
}

QString VoiceSettingsModel::shortcutText() const
{
    // here the keys' glyphs are their names too: the combination is said once
    return QStringLiteral("Hold ") + PushToTalkHotkey::current(*m_deps.defaults).displayName();
}

QString VoiceSettingsModel::footerText() const
{
    return QStringLiteral("Hold ") + PushToTalkHotkey::current(*m_deps.defaults).displayName()
           + QStringLiteral(" anywhere to record a voice task. The widget floats on the right edge of your screen.");
}

QVariantList VoiceSettingsModel::permissions() const
{
    return m_permissions;
}

void VoiceSettingsModel::refreshPermissions()
{
    const QString hotkeyName = PushToTalkHotkey::current(*m_deps.defaults).displayName();
    QVariantList rows;
    for (size_t i = 0; i < std::size(rowNeeds); ++i) {
        const Need need = rowNeeds[i];
        // Without a permission service each row shows as missing, and canOpen below is false as
        // there is nothing to open.
        const Status status = m_deps.permissions ? m_deps.permissions->status(need) : Status::Missing;
        const PermissionRow row = permissionRow(need, status, hotkeyName);
        // Steps are dropped once the need is granted, so old ones do not come back if the
        // permission is lost later.
        if (row.granted)
            m_steps[qsizetype(i)].clear();
        const QString granted = need == Need::GlobalKeys ? QStringLiteral("Granted") : QStringLiteral("Authorized");
        rows << QVariantMap{
            {QStringLiteral("title"), row.title},
            {QStringLiteral("text"), row.granted ? granted : row.problem},
            {QStringLiteral("granted"), row.granted},
            {QStringLiteral("canOpen"), !row.granted && m_deps.permissions},
            {QStringLiteral("steps"), m_steps[qsizetype(i)]},
        };
    }
    m_permissions = rows;
    Q_EMIT permissionsChanged();
}

void VoiceSettingsModel::openSettings(int row)
{
    // The row number comes from QML and indexes both the needs and the steps, so it is checked
    // against their common size.
    if (!m_deps.permissions || row < 0 || row >= int(std::size(rowNeeds)))
        return;
    // Stored before the refresh, which copies the steps into the row, or clears them if the need
    // is granted by then.
    m_steps[row] = m_deps.permissions->grant(rowNeeds[row]);
    refreshPermissions();
}
