import QtQuick
import Pendro

// A text in one of the named styles: its font, its colour from the theme and its
// line height, laid on whole pixels as a plain Text lays a line. Plain text: it
// may show what users typed. One line, elided, unless it sets a `wrapMode`; a colour
// that follows a state is set as its `color`.
Text {
    id: root
    property int typo: Typo.Body

    font: Typography.font(root.typo)
    color: Typography.color(root.typo, Theme.colors)
    lineHeightMode: Text.FixedHeight
    lineHeight: Typography.lineHeight(root.typo)
    textFormat: Text.PlainText
    elide: wrapMode === Text.NoWrap ? Text.ElideRight : Text.ElideNone
    maximumLineCount: wrapMode === Text.NoWrap ? 1 : undefined
}
