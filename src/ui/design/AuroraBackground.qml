import QtQuick
import Pendro

// The canvas with three large soft colour blobs that drift over a minute and
// start again. Blobs are pre-rendered glows; only their positions move.
Rectangle {
    id: root
    readonly property bool dark: Theme.colors.isDark

    color: Theme.colors.canvas
    clip: true

    DecorMotion {
        id: motion
        item: root
    }
    // the blobs go in a straight line from where phase 0 puts them to where
    // phase 4π does, at constant speed, then start over. They move a point or two
    // a second and fade out over 130 or more: a step a second looks as smooth as
    // more, and each step repaints nearly the whole window. On whole seconds, in
    // the frame the window's other once-a-second changes draw.
    Pacer {
        id: drift
        running: motion.allowed
        period: 60000
        maxFps: 1
    }

    Repeater {
        model: 3
        SoftGlow {
            required property int index
            readonly property auroraBlob from: Looks.auroraBlob(index, root.width, root.height, 0, root.dark)
            readonly property auroraBlob to: Looks.auroraBlob(index, root.width, root.height, 4 * Math.PI, root.dark)
            readonly property real cx: from.center.x + (to.center.x - from.center.x) * drift.value
            readonly property real cy: from.center.y + (to.center.y - from.center.y) * drift.value
            // the blur spreads the disc by its radius on every side
            width: from.diameter + 2 * from.blur
            height: width
            x: cx - width / 2
            y: cy - height / 2
            core: Math.max(0, (from.diameter / 2 - from.blur) / (width / 2))
            color: from.color
            opacity: from.opacity
        }
    }
}
