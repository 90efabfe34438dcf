/*
 * Maps a key press to a shortcut in two steps without any state: charactersOf() turns the key into
 * plain characters, and shortcutFor() matches these with the modifiers held. Whatever matches
 * nothing comes back as a default action, which is PassThrough.
 */
#include "ShortcutRules.h"

namespace {

// Other flags, such as the keypad's, are masked out, so Ctrl+1 on the number pad matches too.
constexpr Qt::KeyboardModifiers counted = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

ShortcutAction shortcutFor(Qt::KeyboardModifiers modifiers, const QString& characters)
{
    using Kind = ShortcutAction::Kind;
    const Qt::KeyboardModifiers held = modifiers & counted;
    if (held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        const QString key = characters.toLower();
        if (key == u"s")
            return {Kind::StopOrResume};
        if (key == u"d")
            return {Kind::CompleteActive};
        if (key == u"n")
            return {Kind::NextOpenTask};
        return {};
    }
    if (held == Qt::ControlModifier) {
        if (characters == u"k")
            return {Kind::FocusInput};
        // A whole decimal number, an optional sign included, from 1 to 5.
        bool isNumber = false;
        // toInt clears the flag for empty or non-numeric text, which then passes through.
        const int n = characters.toInt(&isNumber, 10);
        if (isNumber && n >= 1 && n <= 5)
            return {Kind::SelectSection, n};
        return {};
    }
    return {};
}

QString charactersOf(int key, const QString& text)
{
    // Taken from the key code, since Ctrl or Shift changes the event's text. Qt's letter codes are
    // consecutive: Key_C is 2 past Key_A and gives "c".
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    // With Ctrl held the text is a control character; it stands for no key here.
    if (text.size() == 1 && text.at(0).unicode() < 0x20)
        return QString();
    return text;
}
