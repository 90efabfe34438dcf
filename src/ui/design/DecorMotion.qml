import QtQuick
import Pendro

// When a decorative animation may run: its item is shown, its window is exposed
// (on screen: not covered, minimised, closed or on another workspace) and the
// desktop allows motion.
QtObject {
    id: motion
    required property Item item
    readonly property WindowExposure exposure: WindowExposure { window: motion.item.Window.window }
    readonly property bool allowed: item.visible && exposure.exposed && !Theme.reduceMotion
}
