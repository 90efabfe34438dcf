import QtQuick
import Pendro

// "Day started 9:05:12 AM": one edge of the viewed day's work.
Item {
    id: label
    required property ThemeManager theme
    property string title
    property string time
    property real topPadding: 0
    property real bottomPadding: 0
    readonly property var tc: theme.colors

    implicitHeight: row.implicitHeight + topPadding + bottomPadding
    Accessible.role: Accessible.StaticText
    Accessible.name: title + " " + time

    Row {
        id: row
        y: label.topPadding
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: label.title
            font.pixelSize: 12
            color: label.tc.inkSoft
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: label.time
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: label.tc.ink
        }
    }
}
