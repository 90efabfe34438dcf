import QtQuick
import Pendro

// The footer's project control: the task's project (its tone dot and name, or a
// folder), and a menu to move the task to a project or out of its project.
Item {
    id: control
    objectName: "projectControl"
    required property Item card
    readonly property pendroColors tc: Theme.colors
    readonly property var chip: card.hasTag ? Tones.chip(card.tagColor, tc) : undefined
    readonly property color foreground: chip ? chip.text : tc.inkSoft

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 10
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: card.hasTag ? "Project: " + card.tagName : "Project"
    activeFocusOnTab: true
    Activation.onActivated: openMenu()

    // The menu is made the first time it opens: most cards never open it.
    function openMenu() {
        menu.active = true
        menu.item.items = control.card.day.projectMenu(control.card.tagId)
        menu.item.openBelow(control)
    }

    Rectangle {
        objectName: "projectChip"
        anchors.fill: parent
        radius: 8
        color: control.chip ? control.chip.fill : control.tc.chipBg
    }
    Row {
        id: label
        anchors.centerIn: parent
        spacing: 5
        Rectangle {
            objectName: "projectDot"
            visible: control.card.hasTag
            anchors.verticalCenter: parent.verticalCenter
            width: 6; height: 6; radius: 3
            color: control.chip ? control.chip.dot : "transparent"
        }
        Icon {
            visible: !control.card.hasTag
            anchors.verticalCenter: parent.verticalCenter
            width: 11; height: 11
            name: "folder"
            color: control.foreground
        }
        TypoText {
            id: name
            objectName: "projectChipName"
            visible: control.card.hasTag
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 140)
            text: control.card.tagName
            horizontalAlignment: Text.AlignLeft
            typo: Typo.MiniLabel
            color: control.foreground
        }
    }
    FocusRing { cornerRadius: 8; gap: 2 }
    HoverHandler { id: hover }
    HoverCursor { hovered: hover.hovered }
    HoverTip {
        text: name.text
        shown: hover.hovered && name.truncated && !menu.item?.opened
    }
    TapHandler { onTapped: control.openMenu() }

    Loader {
        id: menu
        active: false
        sourceComponent: PendroMenu {
            objectName: "projectMenu"
            onChosen: (projectId) => control.card.day.assignProject(control.card.taskId, projectId)
        }
    }
}
