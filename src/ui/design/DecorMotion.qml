import QtQuick
import Pendro

// When a decorative animation may run: its item is shown, its window is on
// screen (not minimised or hidden) and the desktop allows motion.
QtObject {
    required property Item item
    required property ThemeManager theme
    readonly property bool allowed: item.visible && item.Window.window !== null
        && item.Window.visibility !== Window.Minimized && item.Window.visibility !== Window.Hidden
        && !theme.reduceMotion
}
