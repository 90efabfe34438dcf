import QtQuick
import QtQuick.Layouts
import Pendro

// The profile: the display name (saved to the account), the role (kept here and
// uploaded with the profile), the e-mail and the time zone.
SectionCard {
    id: card
    objectName: "profileCard"
    required property AccountPageModel account
    readonly property pendroColors tc: Theme.colors

    AccountInfoRow {
        width: card.width
        label: "Display name"
        Accessible.role: Accessible.Grouping
        Accessible.name: "Display name"

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            implicitHeight: 22
            TextInput {
                id: nameField
                objectName: "nameField"
                cursorDelegate: Caret {}
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                activeFocusOnTab: true
                selectByMouse: true
                maximumLength: TypedLine.maxLength
                text: card.account.displayName
                onTextEdited: card.account.displayName = text
                onAccepted: card.account.saveDisplayName()
                font: Typography.font(Typo.RowLabel)
                color: card.tc.ink
                selectionColor: Looks.wash(Looks.Selection, card.tc)
                selectedTextColor: card.tc.ink
                Accessible.role: Accessible.EditableText
                Accessible.name: "Display name"
                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    visible: nameField.text.length === 0 && nameField.preeditText.length === 0
                    text: "Your name"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: nameField.font
                    color: card.tc.inkDim
                }
            }
            // the field has no box: its focus shows as a line under it
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: nameField.bottom
                anchors.topMargin: 3
                height: 1
                visible: nameField.activeFocus
                color: card.tc.accent
            }
        }
        ActivityDots {
            objectName: "nameSaving"
            visible: card.account.nameSaving
        }
        PendroButton {
            objectName: "saveName"
            visible: !card.account.nameSaving && card.account.nameChanged
            kind: Looks.Secondary
            text: "Save"
            Accessible.name: "Save name"
            onClicked: card.account.saveDisplayName()
        }
    }
    ErrorText {
        objectName: "nameError"
        x: 18
        width: card.width - 36
        bottomPadding: 12 // room below as padding: a height bound to its own implicit height goes round in a loop
        visible: card.account.nameError.length > 0
        message: card.account.nameError
    }
    ThemeDivider { width: card.width }

    AccountInfoRow {
        width: card.width
        label: "Role"
        Accessible.role: Accessible.Grouping
        Accessible.name: "Role"
        RoleButton {
            account: card.account
        }
        Item { Layout.fillWidth: true }
    }
    ThemeDivider { width: card.width }

    AccountInfoRow {
        width: card.width
        label: "Email"
        value: card.account.email
        valueName: "emailValue"
    }
    ThemeDivider { width: card.width }

    AccountInfoRow {
        width: card.width
        label: "Timezone"
        value: card.account.timeZoneText
        valueName: "timeZoneValue"
    }
}
