import QtQuick
import Pendro

// A task's "Assign to..." menu: one item per project, in the store's order.
Item {
    id: control
    required property ProjectsPageModel model
    required property string taskId
    readonly property pendroColors tc: Theme.colors

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 8
    activeFocusOnTab: true
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Assign to..."
    Activation.onActivated: openMenu()

    // The menu is made the first time it opens: most rows never open it.
    function openMenu() {
        menu.active = true
        menu.item.items = control.model.assignMenu
        menu.item.openBelow(control)
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: control.tc.paper
        border.width: control.activeFocus ? 1 : 0.5
        border.color: control.activeFocus ? control.tc.accent : control.tc.hairline
    }
    TypoText {
        id: label
        anchors.centerIn: parent
        text: "Assign to..."
        typo: Typo.ChipLabel
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: control.openMenu()
    }
    Loader {
        id: menu
        active: false
        sourceComponent: PendroMenu {
            objectName: "assignMenu"
            onChosen: (projectId) => control.model.assignProject(control.taskId, projectId)
        }
    }
}
