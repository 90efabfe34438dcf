import QtQuick
import Pendro

// A card naming one thing the product does.
OnboardingCard {
    id: row
    property string icon
    property string title
    property string detail

    Accessible.role: Accessible.StaticText
    Accessible.name: title + ". " + detail

    IconTile {
        id: tile
        name: row.icon
        tint: Theme.colors.accent
    }
    Column {
        x: tile.width + 14
        width: parent.width - x
        spacing: 4
        TypoText {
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
