import QtQuick
import Pendro

// A row of a settings card: a label with an optional hint, and the control in a
// 160-wide frame against the right edge (or at its natural width), 56 after the
// texts. A row without a control gives the texts its whole width.
Item {
    id: root
    property string label: ""
    property string hint: ""
    property bool naturalControlWidth: false
    default property alias control: controlFrame.data
    readonly property real controlRoom: controlFrame.children.length > 0 ? controlFrame.width + 56 : 0

    implicitWidth: Math.max(labelText.implicitWidth, hintText.visible ? hintText.implicitWidth : 0) + controlRoom + 48
    implicitHeight: Math.max(texts.implicitHeight, controlFrame.implicitHeight) + 36

    Column {
        id: texts
        x: 24
        width: Math.max(0, root.width - 48 - root.controlRoom)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Text {
            id: labelText
            objectName: "rowLabel"
            width: parent.width
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Typography.font(Typo.RowLabel)
            color: Theme.colors.ink
        }
        Text {
            id: hintText
            objectName: "rowHint"
            width: parent.width
            visible: root.hint.length > 0
            text: root.hint
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: Typography.font(Typo.Caption)
            color: Theme.colors.inkSoft
        }
    }
    Row {
        id: controlFrame
        objectName: "controlFrame"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        width: root.naturalControlWidth ? implicitWidth : 160
        layoutDirection: Qt.RightToLeft
    }
}
