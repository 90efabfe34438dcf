import QtQuick
import Pendro

// A symbol centred on a 36-point tile of its own colour at 10 %.
Rectangle {
    id: tile
    property string name
    property color tint
    width: 36
    height: 36
    radius: 10
    color: Looks.tileWash(tint)
    Icon {
        anchors.centerIn: parent
        name: tile.name
        color: tile.tint
        width: 16
        height: 16
    }
}
