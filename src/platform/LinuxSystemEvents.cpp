/*
 * Turns two D-Bus signals from the system bus into `didWake` and `timeZoneChanged`, subscribing
 * once in the constructor.
 */
#include "platform/LinuxSystemEvents.h"

#include <QDBusConnection>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSystemEvents, "pendro.system", QtInfoMsg)

LinuxSystemEvents::LinuxSystemEvents(QObject* parent) : SystemEvents(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a bus the object still exists but never emits anything.
    if (!bus.isConnected()) {
        qCInfo(lcSystemEvents) << "no system bus: wake from sleep will not be noticed";
        return;
    }
    // Qt looks the slots up by these signature strings at run time, so a renamed slot still
    // compiles.
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
    bus.connect(QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                SLOT(onTimedatePropertiesChanged(QString, QVariantMap, QStringList)));
}

void LinuxSystemEvents::onPrepareForSleep(bool starting)
{
    // logind sends true before sleeping and false after waking.
    if (!starting)
        Q_EMIT didWake();
}

void LinuxSystemEvents::onTimedatePropertiesChanged(const QString&, const QVariantMap& changed,
                                                    const QStringList& invalidated)
{
    // A changed property arrives either with its new value or by name only, as invalidated.
    if (changed.contains(QStringLiteral("Timezone")) || invalidated.contains(QStringLiteral("Timezone")))
        Q_EMIT timeZoneChanged();
}
