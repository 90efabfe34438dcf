import QtQuick
import Pendro

// A project's capsule in the dictionary page: "Active" while its terms are the
// ones in use, else "Set active", which highlights under the pointer.
Item {
    id: toggle
    required property bool isActive
    readonly property pendroColors tc: Theme.colors
    readonly property bool hovering: hover.hovered
    signal clicked()

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 8
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label.text
    Accessible.onPressAction: toggle.clicked()
    Activation.onActivated: toggle.clicked()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: toggle.isActive ? toggle.tc.accent
             : toggle.hovering ? Looks.wash(Looks.Highlight, toggle.tc) : "transparent"
        border.width: toggle.activeFocus ? 1.5 : 0.5
        border.color: toggle.isActive ? toggle.tc.accent
                    : toggle.hovering || toggle.activeFocus ? Looks.wash(Looks.HoverOutline, toggle.tc) : toggle.tc.hairline
        Behavior on color { enabled: !Theme.reduceMotion; ColorAnimation { duration: Looks.hoverDuration; easing.type: Easing.OutQuad } }
    }
    TypoText {
        id: label
        anchors.centerIn: parent
        text: toggle.isActive ? "Active" : "Set active"
        typo: Typo.ChipLabel
        color: toggle.isActive ? toggle.tc.canvas : toggle.hovering ? toggle.tc.ink : toggle.tc.inkSoft
    }
    HoverHandler { id: hover }
    HoverCursor { hovered: hover.hovered }
    TapHandler { onTapped: toggle.clicked() }
}
