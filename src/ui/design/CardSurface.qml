import QtQuick
import Pendro

// The surface of cards and settings sections: paper, rounded corners, an optional
// outline and two soft shadows (stronger in the dark set); a task card's sheen, the
// running card's accent and glow, and the lift and tint under the pointer. A page
// says what the card is (`running`, `hovered`, `sheen`); its `CardLook` chooses
// which layers are made and which lie in one picture, and the layers bind to it.
// Its content is kept within the rounded shape. Qt Quick clips to rectangles
// only, and a rounded clip through a layer is painted again in every frame; so
// content clear of the corners is not clipped at all, and content that reaches
// into a corner is clipped to the card's rectangle with the corners outside the
// arc painted over in `beneathColor`: one node, made only then.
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
    default property alias content: inside.data
    // what the card lies on, shown outside its corners where content reaches them
    property color beneathColor: Theme.colors.canvas
    readonly property alias contentInCorners: look.contentInCorners

    CardLook {
        id: look
        colors: Theme.colors
        stroke: root.stroke
        radius: root.radius
        running: root.running
        hovered: root.hovered
        sheen: root.sheen
        width: root.width
        height: root.height
        contentRect: inside.childrenRect
    }

    SoftShadow {
        objectName: "runningGlow"
        anchors.fill: parent
        visible: look.glowApart
        opacity: root.running
        radius: root.radius
        color: Theme.colors.accent
        far { blur: look.glowBlur; offsetY: look.glowOffsetY; strength: look.glowStrength }
    }
    SoftShadow {
        objectName: "hoverLift"
        anchors.fill: parent
        visible: look.lifted
        opacity: root.hovered
        radius: root.radius
        far { blur: 14; offsetY: 6; strength: look.liftStrength }
    }
    SoftShadow {
        anchors.fill: parent
        radius: root.radius
        far { blur: look.farBlur; offsetY: 4; strength: look.farStrength }
        near { blur: 1; offsetY: 1; strength: look.nearStrength }
        glow {
            color: Theme.colors.accent
            blur: look.glowBlur
            offsetY: look.glowOffsetY
            strength: look.glowInShadow
        }
    }
    SoftShadow {
        anchors.fill: parent
        visible: look.nearApart
        radius: root.radius
        far { blur: 1; offsetY: 1; strength: look.nearApartStrength }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Theme.colors.paper
        antialiasing: true
    }
    // what lies on the paper
    Item {
        anchors.fill: parent
        clip: look.paperLayered
        // The sheen covers the top half only (a rounded gradient is painted as a path,
        // and under the running ring every frame): its lower corners lie a radius past
        // the middle, where it is clear.
        Rectangle {
            id: sheenLayer
            visible: look.sheenApart
            width: parent.width
            height: Math.min(parent.height, parent.height / 2 + radius)
            radius: root.radius
            gradient: Gradient {
                GradientStop { position: 0; color: look.sheenTop }
                GradientStop { position: sheenLayer.height > 0 ? root.height / 2 / sheenLayer.height : 0.5; color: Looks.wash(Looks.SheenEnd, Theme.colors) }
            }
        }
        // the running card's accent, from the top-left corner to the bottom-right
        DiagonalGradient {
            objectName: "runningGradient"
            anchors.fill: parent
            radius: root.radius
            visible: look.accentShown
            opacity: root.running
            from: look.accentFrom
            to: look.accentTo
            sheen: look.accentSheen
            border: look.accentBorder
            borderWidth: root.lineWidth
        }
        Rectangle {
            anchors.fill: parent
            radius: root.radius
            color: look.tint
            visible: look.tinted
            opacity: root.hovered
        }
    }
    Item {
        id: inside
        anchors.fill: parent
        clip: look.contentInCorners
    }
    Loader {
        objectName: "cornerMask"
        anchors.fill: parent
        active: look.contentInCorners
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
        }
    }
    Rectangle {
        objectName: "cardStroke"
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        visible: look.strokeApart.a > 0
        border.color: look.strokeApart
        border.width: root.lineWidth
        antialiasing: true
    }
}
