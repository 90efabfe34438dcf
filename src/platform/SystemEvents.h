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
