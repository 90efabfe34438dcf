#pragma once

#include "platform/HotkeySource.h"

#include <optional>

class QKeyEvent;

// The one table of which key is which modifier, for the global hotkey (X keysyms)
// and for the application's own key events alike. AltGr and every other key are
// none.
std::optional<HotkeySource::Modifier> modifierOfKeysym(quint32 keysym);
// Under X11 Qt names both Super and Meta `Qt::Key_Meta`: the keysym the event
// carries tells them apart. Without one (another platform, a synthetic event)
// Qt's key decides.
std::optional<HotkeySource::Modifier> modifierOf(const QKeyEvent& event);
