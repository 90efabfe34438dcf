import QtQuick
import Pendro

// A small icon button: the content padded, on a rounded highlight tinted while
// the pointer is over it, the whole rounded area clickable, the pointing hand
// over it while enabled. Space or Return activates it too.
Item {
    id: root
    property int tint: Looks.Neutral
    property real padding: 6
    property real radius: 6
    property string accessibleName: ""
    default property alias content: inside.data
    readonly property bool hovering: hover.hovered
    signal clicked()

    implicitWidth: inside.childrenRect.width + 2 * padding
    implicitHeight: inside.childrenRect.height + 2 * padding
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleName
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Activation.onActivated: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Looks.iconHighlight(root.tint, Theme.colors, hover.hovered, root.enabled)
        Behavior on color { ColorAnimation { duration: Looks.hoverDuration; easing.type: Easing.OutQuad } }
    }
    FocusRing { cornerRadius: root.radius; gap: 2 }
    Item {
        id: inside
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        height: root.height - 2 * root.padding
    }
    HoverHandler { id: hover }
    HoverCursor {
        hovered: hover.hovered
        enabled: root.enabled
    }
    TapHandler {
        onTapped: root.clicked()
    }
}
