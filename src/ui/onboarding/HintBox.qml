import QtQuick
import Pendro

// A tinted box with a tip.
Rectangle {
    id: box
    required property ThemeManager theme
    property string icon
    property string text
    readonly property color accent: theme.colors.accent

    width: parent ? parent.width : implicitWidth
    implicitHeight: label.implicitHeight + 28
    radius: 14
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.06)
    border.width: 0.5
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.2)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Icon {
        id: glyph
        x: 14
        y: 16
        name: box.icon
        color: box.accent
        width: 13
        height: 13
    }
    Text {
        id: label
        x: 14 + 13 + 10
        y: 14
        width: box.width - x - 14
        text: box.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: box.theme.colors.inkSoft
        font.family: Typography.uiFamily
        font.pixelSize: 12
        lineHeightMode: Text.FixedHeight
        lineHeight: 17
    }
}
