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
        tint: row.theme.colors.accent
    }
    Column {
        x: tile.width + 14
        width: parent.width - x
        spacing: 4
        Text {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.theme.colors.ink
            font.family: Typography.uiFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: row.detail
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: row.theme.colors.inkSoft
            font.family: Typography.uiFamily
            font.pixelSize: 13
            lineHeightMode: Text.FixedHeight
            lineHeight: 18
        }
    }
}
