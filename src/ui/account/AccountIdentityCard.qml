import QtQuick
import Pendro

// Who is signed in: the avatar's initials, the name as typed in the name field
// (before it is saved) and the e-mail; only the e-mail, in the name's place,
// while the field is empty.
SectionCard {
    id: card
    objectName: "identityCard"
    required property AccountPageModel account
    readonly property bool hasName: account.displayName.length > 0

    Item {
        width: card.width
        height: 56 + 44
        Row {
            x: 22
            y: 22
            width: parent.width - 44
            spacing: 16
            AvatarCircle {
                objectName: "avatar"
                anchors.verticalCenter: parent.verticalCenter
                initials: card.account.initials
                size: 56
                typo: Typo.ProfileInitials
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 56 - 16
                spacing: 2
                TypoText {
                    objectName: "identityName"
                    width: parent.width
                    text: card.hasName ? card.account.shownName : card.account.email
                    typo: Typo.CardTitle
                }
                TypoText {
                    objectName: "identityEmail"
                    visible: card.hasName
                    width: parent.width
                    text: card.account.email
                    typo: Typo.Caption
                }
            }
        }
    }
}
