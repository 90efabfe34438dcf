import QtQuick
import Pendro

// The canvas with three large soft colour blobs that drift over a minute and
// start again. Blobs are pre-rendered glows; only their positions move.
Rectangle {
    id: root
    required property ThemeManager theme
    readonly property bool dark: theme.colors.isDark

    color: theme.colors.canvas
    clip: true

    DecorMotion {
        id: motion
        item: root
        theme: root.theme
    }
    // the blobs go in a straight line from where phase 0 puts them to where
    // phase 4π does, at constant speed, then start over
    Pacer {
        id: drift
        running: motion.allowed
        period: 60000
        maxFps: 8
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
