import QtQuick
import Pendro

// The outline around the running task's card: it breathes between a dim and a
// lit state, 1.8 s each way. With reduced motion it stays still at a middle
// strength; it only starts breathing when it came on screen with motion allowed.
// Clicks pass through to the card.
Item {
    id: root
    property color color: Theme.colors.accent
    property real radius: 14

    // set once, when the ring appears
    property bool pulsing: false
    Component.onCompleted: pulsing = !Theme.reduceMotion

    DecorMotion {
        id: motion
        item: root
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

    readonly property bool still: Theme.reduceMotion
    // what the outlines breathe with; none while still or never started
    readonly property Pacer breathing: pulsing && !still ? breath : null
    readonly property real ringOpacity: outline.lineShownOpacity
    readonly property real glowOpacity: outline.shownOpacity

    // The glow and the line over it, drawn once and shown along the edges only: a
    // breath repaints that band, not the card beneath, which the software renderer
    // would otherwise redraw every frame. Its node lays the two together with their
    // opacities as it draws: a breath touches neither this item nor any binding.
    RingOutline {
        id: outline
        anchors.fill: parent
        radius: root.radius
        color: root.color
        glow: true
        line: true
        breath: root.breathing
        restOpacity: root.still ? 0.3 : 0.15
        litOpacity: 0.6
        lineRestOpacity: root.still ? 0.7 : 0.45
        lineLitOpacity: 1
    }
}
