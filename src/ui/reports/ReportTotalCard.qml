import QtQuick
import Pendro

// The period's total, to the second.
CardSurface {
    id: card
    objectName: "totalCard"
    required property ReportsPageModel model
    stroke: theme.colors.hairline
    height: column.implicitHeight + 40

    Column {
        id: column
        y: 20
        width: parent.width
        spacing: 6
        TypoText {
            objectName: "totalCaption"
            anchors.horizontalCenter: parent.horizontalCenter
            theme: card.theme
            typo: Typo.SectionLabel
            text: card.model.totalCaption
        }
        Text {
            objectName: "totalText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: card.model.totalText
            textFormat: Text.PlainText
            font.family: Typography.monoFamily
            font.pixelSize: 28
            font.weight: Font.DemiBold
            font.letterSpacing: -0.5
            color: card.theme.colors.ink
        }
    }
}
