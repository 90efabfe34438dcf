import QtQuick
import Pendro

// A numbered card of the how-it-works page.
OnboardingCard {
    id: row
    property int number
    property string title
    property string detail

    Accessible.role: Accessible.StaticText
    Accessible.name: title + ". " + detail

    Rectangle {
        id: badge
        width: 28
        height: 28
        radius: 14
        color: Looks.wash(Looks.Highlight, Theme.colors)
        Text {
            anchors.centerIn: parent
            text: row.number
            textFormat: Text.PlainText
            color: Theme.colors.accent
            font: Typography.font(Typo.StepNumber)
        }
    }
    Column {
        x: badge.width + 14
        width: parent.width - x
        spacing: 4
        Text {
            objectName: "stepTitle" + row.number
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.colors.ink
            font: Typography.font(Typo.ItemTitle)
        }
        TypoText {
            width: parent.width
            typo: Typo.ItemDetail
            text: row.detail
            wrapMode: Text.WordWrap
        }
    }
}
