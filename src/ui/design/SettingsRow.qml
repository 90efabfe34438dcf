import QtQuick
import QtQuick.Layouts
import Pendro

// A row of a settings card: a label with an optional hint, and the control in a
// 160-wide frame against the right edge (or at its natural width).
Item {
    id: root
    required property ThemeManager theme
    property string label: ""
    property string hint: ""
    property bool naturalControlWidth: false
    default property alias control: controlFrame.data

    implicitWidth: row.implicitWidth + 48
    implicitHeight: row.implicitHeight + 36

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 18
        anchors.bottomMargin: 18
        spacing: 24

        Column {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 3

            Text {
                objectName: "rowLabel"
                width: parent.width
                text: root.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Typography.uiFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                color: root.theme.colors.ink
            }
            Text {
                objectName: "rowHint"
                width: parent.width
                visible: root.hint.length > 0
                text: root.hint
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Typography.uiFamily
                font.pixelSize: 12
                color: root.theme.colors.inkSoft
            }
        }
        Item {
            Layout.minimumWidth: 8
            Layout.preferredWidth: 8
        }
        Row {
            id: controlFrame
            objectName: "controlFrame"
            Layout.preferredWidth: root.naturalControlWidth ? implicitWidth : 160
            Layout.maximumWidth: root.naturalControlWidth ? implicitWidth : 160
            Layout.alignment: Qt.AlignVCenter
            layoutDirection: Qt.RightToLeft
        }
    }
}
