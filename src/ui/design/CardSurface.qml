import QtQuick
import Pendro

// The surface of cards and settings sections: paper, rounded corners, an optional
// outline and two soft shadows (stronger in the dark set); a task card's sheen, the
// running card's accent and glow, and the lift and tint under the pointer. A page
// says what the card is (`running`, `hovered`, `sheen`, `tint`); its `CardBackdrop` draws
// all of it as one item.
// Its content is kept within the rounded shape. Qt Quick clips to rectangles
// only, and a rounded clip through a layer is painted again in every frame; so
// content clear of the corners is not clipped at all, and content that reaches
// into a corner is clipped to the card's rectangle with the corners outside the
// arc painted over in `beneathColor`, and the outline drawn again over them: made
// only then.
Item {
    id: root
    property color stroke: "transparent"
    property real radius: 14
    property real lineWidth: 1
    // 0 at rest, 1 for the running card
    property real running: 0
    // 0 at rest, 1 under the pointer
    property real hovered: 0
    // white fading out from the top edge to the middle
    property bool sheen: false
    // laid over the paper: a wash of Looks (`Looks.wash(Looks.Highlight, tc)`)
    property color tint: "transparent"
    default property alias content: inside.data
    // what the card lies on, shown outside its corners where content reaches them
    property color beneathColor: Theme.colors.canvas
    readonly property alias contentInCorners: backdrop.contentInCorners

    CardBackdrop {
        id: backdrop
        objectName: "cardBackdrop"
        anchors.fill: parent
        stroke: root.stroke
        radius: root.radius
        lineWidth: root.lineWidth
        running: root.running
        hovered: root.hovered
        sheen: root.sheen
        tint: root.tint
        contentRect: inside.childrenRect
    }
    Item {
        id: inside
        anchors.fill: parent
        clip: backdrop.contentInCorners
    }
    Loader {
        objectName: "cornerMask"
        anchors.fill: parent
        active: backdrop.contentInCorners
        sourceComponent: Item {
            clip: true
            // a border whose inner edge is the card's rounded outline
            Rectangle {
                x: -root.radius
                y: -root.radius
                width: parent.width + 2 * root.radius
                height: parent.height + 2 * root.radius
                radius: 2 * root.radius
                color: "transparent"
                border.color: root.beneathColor
                border.width: root.radius
                antialiasing: true
            }
            Rectangle {
                anchors.fill: parent
                radius: root.radius
                color: "transparent"
                border.color: backdrop.shownStroke
                border.width: root.lineWidth
                antialiasing: true
            }
        }
    }
}
