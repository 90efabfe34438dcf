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
    readonly property real lit: pulsing ? breath.value : 0
    readonly property real ringOpacity: still ? 0.7 : 0.45 + 0.55 * lit
    readonly property real glowOpacity: still ? 0.3 : 0.15 + 0.45 * lit

    // The drawing is shown through eight clipped pieces along the edges (four
    // corners, four sides): a breath then repaints that band, not the whole card
    // beneath, which the software renderer would otherwise redraw every frame.
    readonly property real reach: 14 // the outermost glow line: 11 out, 3 wide
    readonly property real corner: radius + 2
    readonly property real line: 3 // the straight line and its antialiasing, inside
    Repeater {
        model: 8
        Item {
            required property int index
            readonly property bool isCorner: index < 4
            readonly property bool atRight: index === 1 || index === 3 || index === 7
            readonly property bool atBottom: index === 2 || index === 3 || index === 5
            clip: true
            width: isCorner ? root.reach + root.corner
                 : index < 6 ? Math.max(0, root.width - 2 * root.corner) : root.reach + root.line
            height: isCorner ? root.reach + root.corner
                  : index < 6 ? root.reach + root.line : Math.max(0, root.height - 2 * root.corner)
            x: index === 4 || index === 5 ? root.corner : atRight ? root.width + root.reach - width : -root.reach
            y: index === 6 || index === 7 ? root.corner : atBottom ? root.height + root.reach - height : -root.reach

            Item {
                x: -parent.x
                y: -parent.y
                width: root.width
                height: root.height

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
                    anchors.fill: parent
                    radius: root.radius
                    color: "transparent"
                    border.width: 2
                    border.color: root.color
                    opacity: root.ringOpacity
                    antialiasing: true
                }
            }
        }
    }
}
