import QtQuick
import Pendro

// A keycap showing one key or key glyph; a wide one holds a word.
Rectangle {
    id: chip
    required property ThemeManager theme
    property string label
    property bool wide: false
    readonly property var tc: theme.colors

    implicitWidth: Math.max(wide ? 30 : 22, caption.implicitWidth + (wide ? 16 : 0))
    implicitHeight: Math.max(22, caption.implicitHeight)
    radius: 5
    color: tc.chipBg
    border.color: tc.hairline
    border.width: 0.5
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        id: caption
        anchors.centerIn: parent
        width: Math.min(implicitWidth, chip.width - (chip.wide ? 16 : 0))
        text: chip.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font.family: "JetBrains Mono"
        // 10.5 in the design; Qt sizes fonts in whole pixels
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: chip.tc.inkSoft
    }
}
