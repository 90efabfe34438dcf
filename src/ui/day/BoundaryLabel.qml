import QtQuick
import Pendro

// "Day started 9:05:12 AM": one edge of the viewed day's work.
Item {
    id: label
    property string title
    property string time
    property real topPadding: 0
    property real bottomPadding: 0
    readonly property pendroColors tc: Theme.colors

    implicitHeight: row.height + topPadding + bottomPadding
    Accessible.role: Accessible.StaticText
    Accessible.name: title + " " + time

    // Placed by anchors, not a Row: "Day ended" follows the clock, and a Row
    // would lay out again as each frame begins, which costs the window a second
    // frame every second.
    Item {
        id: row
        y: label.topPadding
        anchors.horizontalCenter: parent.horizontalCenter
        width: titleText.implicitWidth + 8 + timeText.implicitWidth
        height: Math.max(titleText.implicitHeight, timeText.implicitHeight)
        TypoText {
            id: titleText
            anchors.verticalCenter: parent.verticalCenter
            text: label.title
            typo: Typo.Caption
        }
        TypoText {
            id: timeText
            anchors.left: titleText.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: label.time
            typo: Typo.Heading
        }
    }
}
