import QtQuick
import Pendro

// The surface of cards and settings sections: paper, rounded corners, an
// optional outline and two soft shadows (stronger in the dark set), drawn as one
// where the surface is tall enough for their joint picture's corners. A glow of
// another colour beneath them (`glow...`) lies in the same picture.
// Its content is kept within the rounded shape. Qt Quick clips to rectangles
// only, and a rounded clip through a layer is painted again in every frame; so
// content clear of the corners is not clipped at all, and content that reaches
// into a corner is clipped to the card's rectangle with the corners outside the
// arc painted over in `beneathColor`: one node, made only then.
Item {
    id: root
    required property ThemeManager theme
    property color stroke: "transparent"
    property real radius: 14
    property real lineWidth: 1
    default property alias content: inside.data
    property color glowColor: "transparent"
    property real glowBlur: 0
    property real glowOffsetY: 0
    // none while 0
    property real glowStrength: 0
    // what the card lies on, shown outside its corners where content reaches them
    property color beneathColor: theme.colors.canvas

    readonly property bool contentInCorners: {
        const r = inside.childrenRect
        if (r.width <= 0 || r.height <= 0)
            return false
        if (r.x < 0 || r.y < 0 || r.x + r.width > width || r.y + r.height > height)
            return true
        return (r.x < radius || r.x + r.width > width - radius) && (r.y < radius || r.y + r.height > height - radius)
    }

    readonly property bool dark: theme.colors.isDark

    readonly property real nearStrength: dark ? 0.4 : 0.06
    readonly property bool joined: height >= shadow.jointHeight
    SoftShadow {
        id: shadow
        anchors.fill: parent
        radius: root.radius
        far { blur: root.dark ? 5 : 6; offsetY: 4; strength: root.dark ? 0.3 : 0.05 }
        near { blur: 1; offsetY: 1; strength: root.joined ? root.nearStrength : 0 }
        glow {
            color: root.glowColor
            blur: root.glowBlur
            offsetY: root.glowOffsetY
            strength: root.glowStrength
        }
    }
    SoftShadow {
        anchors.fill: parent
        visible: !root.joined
        radius: root.radius
        far { blur: 1; offsetY: 1; strength: root.nearStrength }
    }
    Rectangle {
        id: paper
        anchors.fill: parent
        radius: root.radius
        color: root.theme.colors.paper
        antialiasing: true
    }
    Item {
        id: inside
        anchors.fill: parent
        clip: root.contentInCorners
    }
    Loader {
        objectName: "cornerMask"
        anchors.fill: parent
        active: root.contentInCorners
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
        visible: root.stroke.a > 0
        border.color: root.stroke
        border.width: root.lineWidth
        antialiasing: true
    }
}
