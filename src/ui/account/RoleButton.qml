import QtQuick
import QtQuick.Templates as T
import Pendro

// The role's menu: the chosen role's label with an up-down chevron; a click, Space
// or Return opens the list of roles, where the arrows move and Return chooses.
T.AbstractButton {
    id: button
    objectName: "roleButton"
    required property AccountPageModel account
    readonly property pendroColors tc: Theme.colors

    implicitWidth: label.implicitWidth + 6 + 10 + 8
    implicitHeight: 24
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Role: " + account.roleLabel
    onClicked: menu.open()
    ReturnClicks { button: button }

    HoverCursor { hovered: button.hovered; cursorShape: Qt.PointingHandCursor }

    background: Rectangle {
        radius: 6
        color: button.hovered ? Looks.wash(Looks.Hover, button.tc) : "transparent"
        border.width: button.activeFocus ? 1 : 0
        border.color: button.tc.accent
    }
    contentItem: Row {
        leftPadding: 4
        spacing: 6
        TypoText {
            id: label
            objectName: "roleLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: button.account.roleLabel
            typo: Typo.RowLabel
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.up.chevron.down"
            width: 10
            height: 10
            color: button.tc.inkDim
        }
    }

    DropdownPopup {
        id: menu
        objectName: "roleMenu"
        y: button.height + 4
        padding: 4
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        onOpened: list.itemAtIndex(Math.max(0, list.currentIndex)).forceActiveFocus()
        background: CardSurface {
            stroke: button.tc.hairline
        }
        contentItem: ListView {
            id: list
            implicitWidth: 220
            implicitHeight: contentHeight
            interactive: false
            model: button.account.roleOptions
            currentIndex: Math.max(0, model.findIndex(o => o.value === button.account.roleSlug))
            keyNavigationEnabled: true
            delegate: T.ItemDelegate {
                id: item
                required property var modelData
                required property int index
                width: ListView.view.width
                implicitHeight: 28
                text: modelData.label
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                Accessible.role: Accessible.MenuItem
                Accessible.name: modelData.label
                onClicked: { button.account.setRole(modelData.value); menu.close() }
                ReturnClicks { button: item }
                Keys.onUpPressed: if (index > 0) list.itemAtIndex(index - 1).forceActiveFocus()
                Keys.onDownPressed: if (index < list.count - 1) list.itemAtIndex(index + 1).forceActiveFocus()
                background: Rectangle {
                    radius: 6
                    color: item.hovered || item.activeFocus ? Looks.wash(Looks.Hover, button.tc) : "transparent"
                }
                contentItem: TypoText {
                    leftPadding: 8
                    verticalAlignment: Text.AlignVCenter
                    text: item.text
                    typo: item.modelData.value === button.account.roleSlug ? Typo.RowLabelBold : Typo.Detail
                }
            }
        }
    }
}
