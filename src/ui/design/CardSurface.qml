import QtQuick

// The surface of cards and settings sections: paper with rounded corners, an
// optional outline, and two soft shadows below (the stronger pair on the dark set).
Item {
    id: surface
    required property var tc
    property color stroke: "transparent"
    property real radius: 14
    property real lineWidth: 1

    // A blurred shadow drawn as a few widening rounded rectangles, each a share of
    // the opacity: close to a Gaussian at these small radii and cheap to draw.
    component SoftShadow: Item {
        id: shadow
        property real blur
        property real offsetY
        property real strength
        property real cornerRadius
        readonly property int steps: 4
        anchors.fill: parent
        Repeater {
            model: shadow.steps
            Rectangle {
                required property int index
                readonly property real grow: -shadow.blur / 2 + index * shadow.blur / (shadow.steps - 1)
                x: -grow
                y: shadow.offsetY - grow
                width: shadow.width + 2 * grow
                height: shadow.height + 2 * grow
                radius: Math.max(0, shadow.cornerRadius + grow)
                color: Qt.rgba(0, 0, 0, shadow.strength / shadow.steps)
            }
        }
    }

    SoftShadow {
        blur: surface.tc.isDark ? 5 : 6
        offsetY: 4
        strength: surface.tc.isDark ? 0.3 : 0.05
        cornerRadius: surface.radius
    }
    SoftShadow {
        blur: 1
        offsetY: 1
        strength: surface.tc.isDark ? 0.4 : 0.06
        cornerRadius: surface.radius
    }
    Rectangle {
        anchors.fill: parent
        radius: surface.radius
        color: surface.tc.paper
        border.color: surface.stroke
        border.width: surface.stroke.a > 0 ? surface.lineWidth : 0
    }
}
