import QtQuick
import Pendro

// The app's mark: the icon the desktop shows for it, at any size. Its rounded
// square lies a sixteenth of the size in from each edge; `raised` lays a soft
// shadow under that square.
Item {
    id: mark
    objectName: "appMark"
    property bool raised: false
    readonly property real inset: width / 16

    implicitWidth: 64
    implicitHeight: 64
    Accessible.ignored: true

    SoftShadow {
        visible: mark.raised
        x: mark.inset
        y: mark.inset
        width: mark.width - 2 * mark.inset
        height: mark.height - 2 * mark.inset
        radius: mark.width * 52 / 256
        far.blur: 16
        far.offsetY: 7
        far.strength: 0.22
    }
    MarkPicture {
        objectName: "appMarkImage"
        anchors.fill: parent
        source: "qrc:/Pendro/app/desktop/app.pendro.Pendro.svg"
    }
}
