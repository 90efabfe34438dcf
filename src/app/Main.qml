import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Stand-in main window: the typed task input and the viewed day's tasks.
ApplicationWindow {
    id: window
    required property var taskCards

    width: 1200
    height: 780
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: "Pendro"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label {
            objectName: "saveError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: window.taskCards.saveError
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: "#b3261e"
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        Label {
            text: "Today"
            font.pixelSize: 28
            font.bold: true
        }

        TextField {
            objectName: "taskInput"
            Layout.fillWidth: true
            placeholderText: "Switching to…"
            focus: true
            onAccepted: {
                if (window.taskCards.startTask(text))
                    text = ""
            }
        }

        ListView {
            id: list
            objectName: "taskList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: window.taskCards
            spacing: 6
            delegate: RowLayout {
                required property string taskId
                required property string title
                required property bool running
                required property string duration
                width: ListView.view.width
                TapHandler {
                    onTapped: window.taskCards.switchTo(taskId)
                }
                Rectangle {
                    width: 10; height: 10; radius: 5
                    color: running ? "#2e9d5b" : "#b8b8b8"
                }
                Label {
                    Layout.fillWidth: true
                    text: title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                Label {
                    text: duration
                    textFormat: Text.PlainText
                    opacity: running ? 1 : 0.6
                }
            }
        }

        Label {
            visible: list.count === 0
            text: "Nothing tracked today yet."
            opacity: 0.6
        }
    }
}
