/*
 * Maps keys to modifiers, from an X keysym or from a Qt key event. An event that carries a native
 * key goes through the keysym table, so both sources agree; otherwise Qt's key code is used.
 */
#include "platform/desktop/ModifierKeys.h"

#include <QKeyEvent>

#include <X11/keysym.h>

std::optional<HotkeySource::Modifier> modifierOfKeysym(quint32 keysym)
{
    switch (keysym) {
    case XK_Control_L:
    case XK_Control_R: return HotkeySource::Control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L: // Alt with Shift held, on many layouts
    case XK_Meta_R: return HotkeySource::Alt;
    case XK_Shift_L:
    case XK_Shift_R: return HotkeySource::Shift;
    case XK_Super_L:
    case XK_Super_R: return HotkeySource::Super;
    default: return std::nullopt;
    }
}

std::optional<HotkeySource::Modifier> modifierOf(const QKeyEvent& event)
{
    // A native key decides alone, even when it is no modifier: AltGr's keysym ends in nullopt here
    // and Qt's key is not consulted.
    if (event.nativeVirtualKey() != 0)
        return modifierOfKeysym(event.nativeVirtualKey());
    switch (event.key()) {
    case Qt::Key_Control: return HotkeySource::Control;
    case Qt::Key_Alt:
    case Qt::Key_Meta: return HotkeySource::Alt;
    case Qt::Key_Shift: return HotkeySource::Shift;
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return HotkeySource::Super;
    default: return std::nullopt; // AltGr among them
    }
}
