import QtQuick
import Pendro

// The one card of the projects, dictionary, account and settings pages: paper,
// radius 14, an outline and two shadows (the white top highlight these cards
// carry lies behind the opaque paper, so it is not drawn). Rows stack without
// spacing and size the card; the outline is drawn last, over the rows.
Item {
    id: card
    required property ThemeManager theme
    property color stroke: theme.colors.hairline
    property real lineWidth: 1
    default property alias rows: stack.data
    readonly property alias stack: stack

    implicitHeight: stack.implicitHeight
    Accessible.role: Accessible.Grouping

    CardSurface {
        id: surface
        anchors.fill: parent
        theme: card.theme
        radius: 14
        stroke: "transparent"
    }
    Column {
        id: stack
        width: card.width
        spacing: 0
    }
    Rectangle {
        objectName: "cardStroke"
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.color: card.stroke
        border.width: card.lineWidth
        antialiasing: true
    }
}
