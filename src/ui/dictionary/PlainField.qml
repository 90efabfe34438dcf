import QtQuick
import Pendro

// A borderless one-line text field (the dictionary's rows): its placeholder while
// empty, the I-beam over it (the text input's own), a thin accent line under it
// while it has the focus, and its whole text under the pointer when it is cut.
Item {
    id: field
    property string placeholder
    property alias text: input.text
    property alias font: input.font
    property alias maximumLength: input.maximumLength
    property color textColor: Theme.colors.ink
    readonly property bool editing: input.activeFocus
    signal accepted()
    signal edited()
    // The focus went elsewhere.
    signal focusLeft()

    implicitWidth: 200
    implicitHeight: input.implicitHeight + 6
    Accessible.role: Accessible.EditableText
    Accessible.name: placeholder

    function focusField() { input.forceActiveFocus() }

    TextInput {
        id: input
        cursorDelegate: Caret {}
        // its width bound, not anchored: anchors apply when the field is complete,
        // laying its text out once more (an emoji's picture is decoded at each layout)
        width: field.width
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        color: field.textColor
        selectionColor: Theme.colors.accent
        selectByMouse: true
        activeFocusOnTab: true
        // text written right to left runs so from where the field starts, and a
        // long text shows its start until it is edited
        horizontalAlignment: TextInput.AlignLeft
        autoScroll: activeFocus
        font: Typography.font(Typo.Detail)
        onAccepted: field.accepted()
        onTextEdited: field.edited()
        onActiveFocusChanged: if (!activeFocus) field.focusLeft()
        Accessible.name: field.placeholder
    }
    Text {
        anchors.fill: input
        visible: input.text.length === 0
        text: field.placeholder
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: input.font
        color: Theme.colors.inkDim
    }
    HoverHandler { id: hover }
    HoverTip {
        text: input.text
        shown: hover.hovered && !input.activeFocus && input.contentWidth > input.width
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        visible: input.activeFocus
        color: Theme.colors.accent
    }
}
