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
        color: Qt.rgba(row.theme.colors.accent.r, row.theme.colors.accent.g, row.theme.colors.accent.b, 0.12)
        Text {
            anchors.centerIn: parent
            text: row.number
            textFormat: Text.PlainText
            color: row.theme.colors.accent
            font.family: Typography.monoFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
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
