#pragma once

#include "platform/HotkeySource.h"

#include <QObject>

// The modifier keys held in this application's own windows, watched only while
// installed: what a page records a hotkey from. The desktop layer implements it
// (`ModifierKeyFilter`); pages receive it from the composition.
class HeldModifierKeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts watching; installing twice changes nothing.
    virtual void install() = 0;
    // Stops watching and forgets every key held.
    virtual void remove() = 0;

Q_SIGNALS:
    void heldChanged(HotkeySource::Modifiers held);
};
