import QtQuick
import Pendro

// The circular initials badge. Its gold-brown gradient is the same in both themes.
Item {
    id: avatar
    property string initials
    property real size: 32
    property int typo: Typo.Initials

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: initials

    // Painted once into a texture: a layered shape would be drawn again in every
    // frame the window draws, for anything else that moves.
    DiagonalGradient {
        anchors.fill: parent
        radius: avatar.size / 2
        from: "#D4C4A8"
        to: "#8A6E4A"
    }
    TypoText {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, avatar.size)
        typo: avatar.typo
        text: avatar.initials
        horizontalAlignment: Text.AlignHCenter
    }
}
