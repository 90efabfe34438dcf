#pragma once

#include <QString>
#include <Qt>

// The main window's keyboard shortcuts as a pure table: Ctrl takes the place of
// the Mac's Command key. Only Shift, Ctrl, Alt and Meta count, and a shortcut
// matches when they are exactly its own (Ctrl, or Ctrl and Shift).
struct ShortcutAction
{
    enum class Kind {
        PassThrough,    // not a shortcut: the key goes on to the window
        FocusInput,     // Ctrl+K
        SelectSection,  // Ctrl+1 to Ctrl+5; `number` says which
        StopOrResume,   // Ctrl+Shift+S
        CompleteActive, // Ctrl+Shift+D
        NextOpenTask,   // Ctrl+Shift+N
    };
    Kind kind = Kind::PassThrough;
    int number = 0;

    friend bool operator==(const ShortcutAction&, const ShortcutAction&) = default;
};

// `characters`: what the key types with no modifier held (see charactersOf).
ShortcutAction shortcutFor(Qt::KeyboardModifiers modifiers, const QString& characters);

// The characters of a key ignoring its modifiers: letters in lower case, digits as
// digits, anything else as Qt names it for an unmodified press (`text` is the
// event's own text, used for keys outside the Latin letters and digits).
QString charactersOf(int key, const QString& text);
