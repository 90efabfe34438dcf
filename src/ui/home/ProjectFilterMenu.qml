import QtQuick
import Pendro

// The day strip's project filter: all projects, the unassigned tasks, or one project.
PendroMenu {
    id: menu
    required property DayStripModel dayStrip
    objectName: "filterMenu"
    items: dayStrip.filterMenu
    onChosen: (choice) => dayStrip.setFilter(choice)
}
