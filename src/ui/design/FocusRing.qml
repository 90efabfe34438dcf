import QtQuick
import Pendro

// The keyboard focus of a control: an accent ring just outside it, shown only
// while the focus came from the keyboard (not after a click). Put it inside the
// control; `target` is the item that takes the focus when that is not the parent.
Rectangle {
    id: ring
    property Item target: parent
    // The control's corner radius; the ring keeps `gap` away from its edge.
    property real cornerRadius: 8
    property real gap: 3

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -gap
    radius: cornerRadius + gap
    z: 100
    color: "transparent"
    border.width: 2
    border.color: Theme.colors.accent
    antialiasing: true
    visible: keyboard.shown

    KeyboardFocus {
        id: keyboard
        target: ring.target
    }
}
