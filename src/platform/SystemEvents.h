#pragma once

#include <QObject>

// Workspace and application events the store reacts to. The base class is also
// the test fake: tests call the emitters directly.
class SystemEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void emitDidWake() { Q_EMIT didWake(); }
    void emitDidBecomeActive() { Q_EMIT didBecomeActive(); }
    void emitWillTerminate() { Q_EMIT willTerminate(); }
    void emitTimeZoneChanged() { Q_EMIT timeZoneChanged(); }

Q_SIGNALS:
    void didWake();
    void didBecomeActive();
    void willTerminate();
    void timeZoneChanged();
};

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
    void onTimedatePropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
};
