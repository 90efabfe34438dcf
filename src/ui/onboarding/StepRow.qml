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
        TypoText {
            anchors.centerIn: parent
            text: row.number
            typo: Typo.StepNumber
        }
    }
    Column {
        x: badge.width + 14
        width: parent.width - x
        spacing: 4
        TypoText {
            objectName: "stepTitle" + row.number
            width: parent.width
            text: row.title
            typo: Typo.ItemTitle
        }
        TypoText {
            width: parent.width
            typo: Typo.ItemDetail
            text: row.detail
            wrapMode: Text.WordWrap
        }
    }
}
