import QtQuick
import Pendro

// The outline around the running task's card: it breathes between a dim and a
// lit state, 1.8 s each way. With reduced motion it stays still at a middle
// strength; it only starts breathing when it came on screen with motion allowed.
// Clicks pass through to the card.
Item {
    id: root
    required property ThemeManager theme
    property color color: theme.colors.accent
    property real radius: 14

    // set once, when the ring appears
    property bool pulsing: false
    Component.onCompleted: pulsing = !theme.reduceMotion

    DecorMotion {
        id: motion
        item: root
        theme: root.theme
    }
    Pacer {
        id: breath
        running: root.pulsing && motion.allowed
        period: 1800
        reverses: true
        easeInOut: true
        maxFps: 20
    }

    readonly property bool still: theme.reduceMotion
    readonly property real lit: pulsing ? breath.value : 0
    readonly property real ringOpacity: still ? 0.7 : 0.45 + 0.55 * lit
    readonly property real glowOpacity: still ? 0.3 : 0.15 + 0.45 * lit

    // the glow: a few widening outlines of falling strength, faded as one
    Item {
        anchors.fill: parent
        opacity: root.glowOpacity
        Repeater {
            model: 4
            Rectangle {
                required property int index
                readonly property real grow: 2 + index * 3
                x: -grow
                y: -grow
                width: root.width + 2 * grow
                height: root.height + 2 * grow
                radius: root.radius + grow
                color: "transparent"
                border.width: 3
                border.color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.45 - index * 0.1)
                antialiasing: true
            }
        }
    }
    Rectangle {
        objectName: "ring"
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 2
        border.color: root.color
        opacity: root.ringOpacity
        antialiasing: true
    }
}
