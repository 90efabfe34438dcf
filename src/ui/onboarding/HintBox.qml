import QtQuick
import Pendro

// A tinted box with a tip.
Rectangle {
    id: box
    property string icon
    property string text
    readonly property color accent: Theme.colors.accent

    width: parent ? parent.width : implicitWidth
    implicitHeight: label.implicitHeight + 28
    radius: 14
    color: Looks.wash(Looks.Highlight, Theme.colors)
    border.width: 0.5
    border.color: Looks.wash(Looks.HighlightOutline, Theme.colors)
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
    TypoText {
        id: label
        x: 14 + 13 + 10
        y: 14
        width: box.width - x - 14
        typo: Typo.Note
        text: box.text
        wrapMode: Text.WordWrap
    }
}
