import QtQuick
import Pendro

// The settings page: its menu-bar switch follows "pendro.menuBar.enabled" (true
// when absent) and it offers the update check. Its page is yet to be built.
PageScaffold {
    id: page
    objectName: "settingsPage"

    PageHeader {
        width: parent.width
        theme: page.theme
        section: "settings"
        title: "Settings"
    }
}
