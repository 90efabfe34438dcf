import QtQuick
import QtQuick.Controls
import Pendro

// The day strip's project filter: all projects, the unassigned tasks, or one project.
Menu {
    id: menu
    required property DayStripModel strip

    MenuItem {
        text: "All Projects"
        checkable: true
        checked: menu.strip.filterKind === "all"
        onTriggered: menu.strip.setFilter("all")
    }
    MenuItem {
        text: "Unassigned"
        checkable: true
        checked: menu.strip.filterKind === "unassigned"
        onTriggered: menu.strip.setFilter("unassigned")
    }
    MenuSeparator {}
    Instantiator {
        model: menu.strip.projects
        delegate: MenuItem {
            required property var modelData
            text: modelData.name
            checkable: true
            checked: modelData.current
            onTriggered: menu.strip.setFilter(modelData.id)
        }
        onObjectAdded: (index, object) => menu.insertItem(3 + index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
