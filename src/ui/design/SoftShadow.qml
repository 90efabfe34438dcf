import QtQuick

// A shadow (black unless told) under a rounded shape, its blur laid down as a few widening
// layers of falling strength (the scene graph has no blur of its own).
Item {
    id: root
    property real radius: 0
    property real blur: 0
    property real offsetY: 0
    property real strength: 0
    property color color: "black"

    readonly property int layers: Math.max(1, Math.ceil(blur / 2))

    Repeater {
        model: root.layers
        Rectangle {
            required property int index
            readonly property real grow: root.blur * (index + 1) / root.layers - root.blur / 2
            x: -grow
            y: root.offsetY - grow
            width: root.width + 2 * grow
            height: root.height + 2 * grow
            radius: Math.max(0, root.radius + grow)
            color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.strength / root.layers)
        }
    }
}
