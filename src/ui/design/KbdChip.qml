import QtQuick
import Pendro

// A keycap showing one key or key glyph; a wide one holds a word.
Rectangle {
    id: chip
    property string label
    property bool wide: false
    readonly property pendroColors tc: Theme.colors

    implicitWidth: Math.max(wide ? 30 : 22, caption.drawnWidth + (wide ? 16 : 0))
    implicitHeight: Math.max(22, caption.implicitHeight * caption.scale)
    radius: 5
    color: tc.chipBg
    border.color: tc.hairline
    border.width: 0.5
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    // 10.5 pixels: a Text takes whole pixels (and half points), so it is set at
    // twice the size and drawn at half the scale.
    Text {
        id: caption
        readonly property real drawnWidth: implicitWidth * scale
        anchors.centerIn: parent
        scale: 0.5
        width: Math.min(implicitWidth, (chip.width - (chip.wide ? 16 : 0)) / scale)
        text: chip.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font: Typography.font(Typo.KeyGlyph)
        color: chip.tc.inkSoft
    }
}
