import QtQuick
import Pendro

// One thing push-to-talk needs: granted, or a "Grant" button with what is
// missing and, once the settings could not be opened, the steps to take.
OnboardingCard {
    id: row
    required property var entry // a row of OnboardingState.permissionRows
    readonly property bool granted: entry.granted
    readonly property color tint: granted ? theme.colors.success : theme.colors.accent
    signal grantRequested()

    Accessible.role: Accessible.StaticText
    Accessible.name: entry.title + (granted ? ", granted" : ", not granted")

    IconTile {
        id: tile
        anchors.verticalCenter: texts.verticalCenter
        name: row.entry.icon
        tint: row.tint
    }
    Column {
        id: texts
        x: tile.width + 14
        width: parent.width - x - trailing.width - 22
        spacing: 3
        Text {
            width: parent.width
            text: row.entry.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.theme.colors.ink
            font.family: Typography.uiFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: row.entry.detail
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: row.theme.colors.inkSoft
            font.family: Typography.uiFamily
            font.pixelSize: 12
        }
        Text {
            width: parent.width
            visible: text.length > 0
            text: row.entry.problem
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: row.theme.colors.accent
            font.family: Typography.uiFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Text {
            objectName: "permissionSteps"
            width: parent.width
            visible: text.length > 0
            text: row.entry.steps
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: row.theme.colors.ink
            font.family: Typography.uiFamily
            font.pixelSize: 12
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.verticalCenter: texts.verticalCenter
        width: row.granted ? grantedMark.width : grantButton.implicitWidth
        height: row.granted ? grantedMark.height : grantButton.implicitHeight
        Row {
            id: grantedMark
            visible: row.granted
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle.fill"
                color: row.theme.colors.success
                width: 14
                height: 14
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Granted"
                textFormat: Text.PlainText
                color: row.theme.colors.inkSoft
                font.family: Typography.uiFamily
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
        PendroButton {
            id: grantButton
            objectName: "grant" + row.entry.need
            visible: !row.granted
            theme: row.theme
            kind: Looks.Accent
            text: "GRANT"
            Accessible.name: "Grant " + row.entry.title
            onClicked: row.grantRequested()
        }
    }
}
