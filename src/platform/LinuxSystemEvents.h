#pragma once

#include "platform/SystemEvents.h"

// Wake from sleep from logind's PrepareForSleep(false) on the system bus, and
// time-zone changes from systemd-timedated. Activation and termination come
// from the application object, wired by the composition root.
class LinuxSystemEvents final : public SystemEvents
{
    Q_OBJECT
public:
    explicit LinuxSystemEvents(QObject* parent = nullptr);

private Q_SLOTS:
    void onPrepareForSleep(bool starting);
    void onTimedatePropertiesChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList& invalidated);
};
