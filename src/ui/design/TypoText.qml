import QtQuick
import Pendro

// A text in one of the named styles, coloured from the theme. Plain text, one
// line, elided: it may show what users typed.
Text {
    id: root
    property int typo: Typo.Body

    font: Typography.font(root.typo)
    color: Typography.color(root.typo, Theme.colors)
    lineHeightMode: Text.FixedHeight
    lineHeight: metrics.lineSpacing + Typography.lineSpacing(root.typo)
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1

    FontMetrics {
        id: metrics
        font: root.font
    }
}
