#pragma once

#include "platform/MediaPlayers.h"

#include <QDBusConnection>
#include <QStringList>

class UserDefaults;

// The desktop's media players over MPRIS on the session bus. Only players whose
// status is Playing are paused, each by its unique bus name, so that the same
// player, and only a player still paused, is resumed. With the setting
// "pendro.voice.pauseMedia" off the bus is not used at all.
class MprisMediaPlayers final : public MediaPlayers
{
public:
    MprisMediaPlayers(QDBusConnection bus, const UserDefaults& defaults);

    bool pausePlaying() override;
    void resumePaused() override;

private:
    QString playbackStatus(const QString& player) const;
    bool call(const QString& player, const QString& method) const;

    QDBusConnection m_bus;
    const UserDefaults& m_defaults;
    QStringList m_paused; // unique bus names
};
