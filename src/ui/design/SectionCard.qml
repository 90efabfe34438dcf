import QtQuick
import Pendro

// The one card of the projects, dictionary, account and settings pages: paper,
// radius 14, an outline and two shadows (the white top highlight these cards
// carry lies behind the opaque paper, so it is not drawn). Rows stack without
// spacing and size the card; the outline is drawn last, over the rows.
// A long list draws its card row by row: each row is a slice whose open side
// (`openTop`, `openBottom`) goes on into the next, so only the rows on screen
// are made.
Item {
    id: card
    property color stroke: Theme.colors.hairline
    property real lineWidth: 1
    // laid over the paper: a wash of Looks
    property color tint: "transparent"
    property bool openTop: false
    property bool openBottom: false
    default property alias rows: stack.data
    readonly property alias stack: stack
    // room for the side shadows around a slice; the card's shape runs this far past an open side
    readonly property real overhang: 24

    implicitHeight: stack.implicitHeight
    Accessible.role: Accessible.Grouping

    // The card's shape, cut where the card goes on.
    component Shape: Item {
        id: frame
        default property alias content: body.data
        readonly property bool sliced: card.openTop || card.openBottom
        x: sliced ? -card.overhang : 0
        y: sliced && !card.openTop ? -card.overhang : 0
        width: card.width + (sliced ? 2 * card.overhang : 0)
        height: card.height + (sliced && !card.openTop ? card.overhang : 0) + (sliced && !card.openBottom ? card.overhang : 0)
        clip: sliced
        Item {
            id: body
            x: frame.sliced ? card.overhang : 0
            y: frame.sliced ? (card.openTop ? -card.overhang : card.overhang) : 0
            width: card.width
            height: card.height + (card.openTop ? card.overhang : 0) + (card.openBottom ? card.overhang : 0)
        }
    }

    Shape {
        CardSurface {
            id: surface
            anchors.fill: parent
            radius: 14
            stroke: "transparent"
            tint: card.tint
        }
    }
    Column {
        id: stack
        width: card.width
        spacing: 0
    }
    Shape {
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
}
