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
        // the pulse dot's rate: their ticks share frames
        maxFps: 10
    }

    readonly property bool still: theme.reduceMotion
    // what the outlines breathe with; none while still or never started
    readonly property Pacer breathing: pulsing && !still ? breath : null
    readonly property real ringOpacity: line.shownOpacity
    readonly property real glowOpacity: glowLine.shownOpacity

    // The line and its glow, each drawn once and shown along the edges only: a
    // breath repaints that band, not the card beneath, which the software renderer
    // would otherwise redraw every frame. Their nodes follow the breath as they draw.
    RingOutline {
        id: glowLine
        anchors.fill: parent
        radius: root.radius
        color: root.color
        glow: true
        breath: root.breathing
        restOpacity: root.still ? 0.3 : 0.15
        litOpacity: 0.6
    }
    RingOutline {
        id: line
        anchors.fill: parent
        radius: root.radius
        color: root.color
        breath: root.breathing
        restOpacity: root.still ? 0.7 : 0.45
        litOpacity: 1
    }
}
