import QtQuick
import QtQuick.Controls
import Pendro

// A card's project menu: move the task to a project, or out of its project.
Menu {
    id: menu
    required property Item card

    Repeater {
        model: menu.card.day.projects
        MenuItem {
            required property var modelData
            text: modelData.name
            onTriggered: menu.card.day.assignProject(menu.card.taskId, modelData.projectId)
        }
    }
    MenuSeparator { visible: menu.card.tagId !== "" }
    MenuItem {
        visible: menu.card.tagId !== ""
        height: visible ? implicitHeight : 0
        text: "Remove from project"
        onTriggered: menu.card.day.assignProject(menu.card.taskId, "")
    }
}
