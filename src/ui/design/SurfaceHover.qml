import QtQuick
import Pendro

// Lay over a surface (anchors.fill): a translucent highlight of the surface's
// shape while the pointer is over it, and the pointing hand while enabled. It
// takes no clicks; the surface below keeps them.
Item {
    id: root
    property real radius: 0
    property real strength: 0.04
    readonly property bool hovering: hover.hovered

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Looks.surfaceHighlight(Theme.colors, root.strength, hover.hovered, root.enabled)
        Behavior on color { ColorAnimation { duration: Looks.hoverDuration; easing.type: Easing.OutQuad } }
    }
    HoverHandler { id: hover }
    HoverCursor {
        hovered: hover.hovered
        enabled: root.enabled
    }
}
