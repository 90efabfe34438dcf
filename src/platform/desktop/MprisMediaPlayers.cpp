/*
 * Pauses the media players that are playing and later resumes those same ones. pausePlaying finds
 * the players by their bus name prefix and notes each one that accepted the pause; resumePaused
 * uses up that list. The D-Bus calls block the calling thread.
 */
#include "platform/desktop/MprisMediaPlayers.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace {
const QString namePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// A player that hangs must not hold up the start of listening for long.
constexpr int callTimeoutMs = 500;
} // namespace

MprisMediaPlayers::MprisMediaPlayers(QDBusConnection bus, const UserDefaults& defaults)
    : m_bus(std::move(bus)), m_defaults(defaults)
{
}

// Returns whether at least one player was paused. The list starts afresh on each call, even one
// that returns early.
bool MprisMediaPlayers::pausePlaying()
{
    m_paused.clear();
    // A setting that was never stored counts as off.
    if (!m_defaults.boolean(SettingsKeys::voicePauseMedia).value_or(false) || !m_bus.isConnected())
        return false;
    const QDBusReply<QStringList> names = m_bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return false;
    for (const QString& name : names.value()) {
        if (!name.startsWith(namePrefix))
            continue;
        // one player may own several names: it is asked once, by its unique name
        const QString owner = m_bus.interface()->serviceOwner(name).value();
        // The owner is empty when the player left the bus after the names were listed. Two names
        // that both belong to :1.42 lead to one pause.
        if (owner.isEmpty() || m_paused.contains(owner))
            continue;
        // Only a player that confirmed the pause is noted, so one that failed or timed out is not
        // resumed later.
        if (playbackStatus(owner) == QLatin1String("Playing") && call(owner, QStringLiteral("Pause")))
            m_paused.append(owner);
    }
    return !m_paused.isEmpty();
}

void MprisMediaPlayers::resumePaused()
{
    // The list is emptied before the calls, so a second resume does nothing.
    const QStringList paused = std::exchange(m_paused, {});
    for (const QString& player : paused) {
        // one the user started again, stopped or closed meanwhile is left alone
        if (playbackStatus(player) == QLatin1String("Paused"))
            call(player, QStringLiteral("Play"));
    }
}

// An error or a timeout gives an empty string, which matches neither Playing nor Paused, so such a
// player is left alone.
QString MprisMediaPlayers::playbackStatus(const QString& player) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        player, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << playerInterface << QStringLiteral("PlaybackStatus");
    const QDBusReply<QDBusVariant> reply = m_bus.call(get, QDBus::Block, callTimeoutMs);
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

// An error reply, a timeout included, gives false.
bool MprisMediaPlayers::call(const QString& player, const QString& method) const
{
    const QDBusMessage message = QDBusMessage::createMethodCall(player, objectPath, playerInterface, method);
    return m_bus.call(message, QDBus::Block, callTimeoutMs).type() == QDBusMessage::ReplyMessage;
}
