import QtQuick
import Pendro

// A card footer action: the icon-action button with its symbol and, when there is
// one, its text (spacing 5).
PendroButton {
    id: action
    kind: Looks.IconAction
    contentItem: Row {
        spacing: 5
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: action.iconName
            color: action.foreground
            width: 10
            height: 10
        }
        TypoText {
            anchors.verticalCenter: parent.verticalCenter
            visible: action.text.length > 0
            text: action.text
            color: action.foreground
            typo: Typo.MiniLabel
        }
    }
}
