import QtQuick
import Pendro

// One thing push-to-talk needs: granted, or a "Grant" button with what is
// missing and, once the settings could not be opened, the steps to take.
OnboardingCard {
    id: row
    required property var entry // a row of OnboardingState.permissionRows
    readonly property bool granted: entry.granted
    readonly property color tint: granted ? Theme.colors.success : Theme.colors.accent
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
        TypoText {
            width: parent.width
            text: row.entry.title
            typo: Typo.ItemTitle
        }
        TypoText {
            width: parent.width
            text: row.entry.detail
            wrapMode: Text.WordWrap
            typo: Typo.Caption
        }
        TypoText {
            width: parent.width
            visible: text.length > 0
            text: row.entry.problem
            wrapMode: Text.WordWrap
            color: Theme.colors.accent
            typo: Typo.CaptionMedium
        }
        TypoText {
            objectName: "permissionSteps"
            width: parent.width
            visible: text.length > 0
            text: row.entry.steps
            wrapMode: Text.WordWrap
            color: Theme.colors.ink
            typo: Typo.Caption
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
                color: Theme.colors.success
                width: 14
                height: 14
            }
            TypoText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Granted"
                typo: Typo.CaptionMedium
            }
        }
        PendroButton {
            id: grantButton
            objectName: "grant" + row.entry.need
            visible: !row.granted
            kind: Looks.Accent
            text: "GRANT"
            Accessible.name: "Grant " + row.entry.title
            onClicked: row.grantRequested()
        }
    }
}
