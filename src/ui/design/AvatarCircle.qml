import QtQuick
import QtQuick.Shapes

// The circular initials badge. Its gold-brown gradient is the same in both themes.
Item {
    id: avatar
    property string initials
    property real size: 32
    property real fontSize: 13

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: initials

    Shape {
        anchors.fill: parent
        // smooth edge: the shape's own geometry is not antialiased
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: avatar.size; y2: avatar.size
                GradientStop { position: 0; color: "#D4C4A8" }
                GradientStop { position: 1; color: "#8A6E4A" }
            }
            startX: avatar.size / 2
            startY: 0
            PathArc { x: avatar.size / 2; y: avatar.size; radiusX: avatar.size / 2; radiusY: avatar.size / 2 }
            PathArc { x: avatar.size / 2; y: 0; radiusX: avatar.size / 2; radiusY: avatar.size / 2 }
        }
    }
    Text {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, avatar.size)
        text: avatar.initials
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: avatar.fontSize
        font.weight: Font.DemiBold
        color: "white"
    }
}
