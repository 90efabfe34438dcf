import QtQuick
import Pendro

// The surface of cards and settings sections: paper, rounded corners, an
// optional outline and two soft shadows (stronger in the dark set), drawn as one
// where the surface is tall enough for their joint picture's corners. A glow of
// another colour beneath them (`glow...`) lies in the same picture.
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
