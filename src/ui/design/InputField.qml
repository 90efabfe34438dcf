import QtQuick
import QtQuick.Layouts
import Pendro

// The single-line text input: a plain field in a rounded, bordered box whose
// outline turns to the accent while the field has the keyboard focus. A click
// anywhere in the box focuses the field.
Item {
    id: field
    property string placeholder
    property alias text: input.text
    property int typo: Typo.Detail
    property alias maximumLength: input.maximumLength
    // The widest the box may grow; negative: no limit.
    property real maxWidth: -1
    property bool disabled: false
    readonly property bool focused: input.activeFocus
    readonly property pendroColors tc: Theme.colors

    // Return in the enabled field.
    signal submitted()

    function forceFieldFocus() { input.forceActiveFocus() }

    implicitWidth: maxWidth >= 0 ? maxWidth : 240
    implicitHeight: 40
    height: 40
    Layout.fillWidth: true
    Layout.maximumWidth: maxWidth >= 0 ? maxWidth : Number.POSITIVE_INFINITY
    Layout.preferredHeight: 40
    opacity: disabled ? 0.55 : 1
    Accessible.role: Accessible.EditableText
    Accessible.name: placeholder
    Accessible.focusable: !disabled
    Accessible.focused: input.activeFocus

    Rectangle {
        id: box
        width: field.maxWidth >= 0 ? Math.min(field.width, field.maxWidth) : field.width
        height: 40
        radius: 8
        color: field.tc.paper
        border.width: 1
        border.color: input.activeFocus ? field.tc.accent : field.tc.inputBorder

        FocusRing { target: input; cornerRadius: 8 }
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
            anchors.leftMargin: 12
            anchors.rightMargin: 12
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
