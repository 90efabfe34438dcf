import QtQuick
import Pendro

// Stands in for the day's list until it is built: the viewed day's tasks with their
// live durations.
ListView {
    id: list
    objectName: "taskList"
    required property ThemeManager theme
    required property var taskCards

    interactive: false
    height: contentHeight
    model: taskCards
    spacing: 6
    delegate: Item {
        id: row
        required property string taskId
        required property string title
        required property bool running
        required property string duration
        width: ListView.view.width
        height: 28
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: title
        Keys.onReturnPressed: list.taskCards.switchTo(taskId)
        TapHandler { onTapped: list.taskCards.switchTo(row.taskId) }
        PulseDot {
            anchors.verticalCenter: parent.verticalCenter
            theme: list.theme
            pulsing: false
            opacity: row.running ? 1 : 0.3
        }
        Text {
            x: 20
            width: parent.width - 20 - durationText.width - 12
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            color: list.theme.colors.ink
        }
        Text {
            id: durationText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.duration
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.family: "JetBrains Mono"
            color: row.running ? list.theme.colors.ink : list.theme.colors.inkDim
        }
    }
}
