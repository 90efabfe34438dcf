import QtQuick
import Pendro

// The period's total, to the second.
CardSurface {
    id: card
    objectName: "totalCard"
    required property ReportsPageModel model
    stroke: Theme.colors.hairline
    height: column.implicitHeight + 40

    Column {
        id: column
        y: 20
        width: parent.width
        spacing: 6
        TypoText {
            objectName: "totalCaption"
            anchors.horizontalCenter: parent.horizontalCenter
            typo: Typo.SectionLabel
            text: card.model.totalCaption
        }
        TypoText {
            objectName: "totalText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: card.model.totalText
            typo: Typo.TotalFigure
        }
    }
}
