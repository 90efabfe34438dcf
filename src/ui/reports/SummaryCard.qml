import QtQuick
import Pendro

// The home page's daily summary card (reads the store). Yet to be built: it takes no room.
Item {
    objectName: "summaryCard"
    required property ThemeManager theme
    implicitHeight: 0
}
