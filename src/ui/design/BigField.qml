import QtQuick
import QtQuick.Layouts
import Pendro

// The large single-line field of the sign-in step: 48 high, its outline easing to
// the accent while it has the keyboard focus.
Item {
    id: field
    property string placeholder
    property alias text: input.text
    property int typo: Typo.Entry
    property real maxWidth: 360
    property bool disabled: false
    readonly property bool focused: input.activeFocus
    readonly property pendroColors tc: Theme.colors

    signal submitted()

    function forceFieldFocus() { input.forceActiveFocus() }

    implicitWidth: maxWidth
    implicitHeight: 48
    height: 48
    Layout.fillWidth: true
    Layout.maximumWidth: maxWidth
    Layout.preferredHeight: 48
    opacity: disabled ? 0.55 : 1
    Accessible.role: Accessible.EditableText
    Accessible.name: placeholder
    Accessible.focusable: !disabled
    Accessible.focused: input.activeFocus

    Rectangle {
        id: box
        width: Math.min(field.width, field.maxWidth)
        height: 48
        radius: 10
        color: field.tc.paper
        border.width: 1
        border.color: input.activeFocus ? field.tc.accent : field.tc.inputBorder
        Behavior on border.color {
            enabled: !Theme.reduceMotion
            ColorAnimation { duration: 150; easing.type: Easing.OutQuad }
        }

        FocusRing { target: input; cornerRadius: 10 }
        TapHandler {
            enabled: !field.disabled
            onTapped: input.forceActiveFocus()
        }
        HoverHandler {
            enabled: !field.disabled
            cursorShape: Qt.IBeamCursor
        }

        TextInput {
            id: input
            cursorDelegate: Caret {}
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            enabled: !field.disabled
            activeFocusOnTab: true
            clip: true
            font: Typography.font(field.typo)
            color: field.tc.ink
            selectionColor: Looks.wash(Looks.Selection, field.tc)
            selectedTextColor: field.tc.ink
            selectByMouse: true
            onAccepted: if (!field.disabled) field.submitted()
            Accessible.ignored: true

            Text {
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: input.text.length === 0 && input.preeditText.length === 0
                text: field.placeholder
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: input.font
                color: field.tc.inkDim
            }
        }
    }
}
