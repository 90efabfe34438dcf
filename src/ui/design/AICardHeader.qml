import QtQuick
import Pendro

// The header of the AI cards: the sparkles symbol and an upper-case caption,
// both in the accent colour.
Row {
    id: header
    property string caption

    spacing: 6
    Accessible.role: Accessible.Heading
    Accessible.name: caption

    Icon {
        anchors.verticalCenter: parent.verticalCenter
        name: "sparkles"
        color: Theme.colors.accent
        width: 10
        height: 10
    }
    Text {
        objectName: "aiCaption"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, header.width - 16))
        text: header.caption.toUpperCase()
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.colors.accent
        font: Typography.font(Typo.AIBadge)
    }
}
