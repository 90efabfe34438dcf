import QtQuick
import QtQuick.Templates as T
import Pendro

// The app's own save dialog, on a card in the middle of the window, for desktops
// without a file chooser: the folder's subfolders and files of the offered type,
// the file's name (its field has the focus), and Save. Return saves (or opens the
// folder named), Escape cancels; a name taken asks first whether to replace it.
PendroPopup {
    id: dialog
    required property SaveDialogModel model
    readonly property pendroColors tc: Theme.colors
    readonly property bool askingToReplace: model.replacing.length > 0

    objectName: "saveDialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 480
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    modal: true
    focus: true
    padding: 20
    closePolicy: T.Popup.NoAutoClose
    Component.onCompleted: open()
    onOpened: nameField.forceFieldFocus()

    T.Overlay.modal: Rectangle { color: Looks.wash(Looks.Scrim, dialog.tc) }

    enter: Transition {
        enabled: !Theme.reduceMotion
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Looks.quickEaseDuration; easing.type: Easing.OutQuad }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: Looks.quickEaseDuration; easing.type: Easing.OutQuad }
    }

    background: CardSurface {
        stroke: dialog.tc.hairline
    }

    contentItem: FocusScope {
        implicitHeight: column.implicitHeight
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.model.title

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape)
                dialog.askingToReplace ? dialog.model.keep() : dialog.model.cancel()
            else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && dialog.askingToReplace)
                replaceButton.activeFocus ? dialog.model.replace() : dialog.model.keep()
            else
                return
            event.accepted = true
        }
        onActiveFocusChanged: if (activeFocus && dialog.askingToReplace) keepButton.forceActiveFocus()

        ModalMark {}

        Column {
            id: column
            width: parent.width
            spacing: 12

            Text {
                objectName: "saveTitle"
                width: parent.width
                text: dialog.model.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Typography.font(Typo.Title)
                color: dialog.tc.ink
            }

            // the folder shown, and the way to its parent
            Item {
                width: parent.width
                height: upButton.height
                PendroButton {
                    id: upButton
                    objectName: "saveUp"
                    anchors.verticalCenter: parent.verticalCenter
                    kind: Looks.Secondary
                    iconName: "chevron.up"
                    iconSize: 12
                    text: "Up"
                    enabled: dialog.model.canGoUp
                    Accessible.name: "Enclosing folder"
                    onClicked: dialog.model.up()
                }
                Text {
                    objectName: "saveFolder"
                    anchors.left: upButton.right
                    anchors.leftMargin: 8
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: dialog.model.folder
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font: Typography.font(Typo.Caption)
                    color: dialog.tc.inkSoft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Rectangle {
                width: parent.width
                height: 220
                radius: 8
                color: dialog.tc.paper
                border.width: 1
                border.color: dialog.tc.inputBorder
                clip: true

                ListView {
                    id: list
                    objectName: "saveEntries"
                    anchors.fill: parent
                    anchors.margins: 4
                    model: dialog.model.entries
                    boundsBehavior: Flickable.StopAtBounds
                    activeFocusOnTab: true
                    keyNavigationEnabled: true
                    Accessible.role: Accessible.List
                    Accessible.name: "Folder contents"
                    Keys.onReturnPressed: if (currentItem) currentItem.choose()
                    Keys.onEnterPressed: if (currentItem) currentItem.choose()

                    delegate: Item {
                        id: row
                        required property var modelData
                        required property int index
                        readonly property bool isFolder: modelData.folder
                        objectName: "saveEntry:" + modelData.name
                        width: ListView.view.width
                        height: 30
                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData.name
                        function choose() {
                            if (isFolder)
                                dialog.model.enter(modelData.name)
                            else
                                dialog.model.name = modelData.name
                        }

                        Rectangle {
                            anchors.fill: parent
                            radius: 6
                            color: dialog.tc.accent
                            opacity: list.activeFocus && row.ListView.isCurrentItem ? 0.12 : 0
                        }
                        SurfaceHover {
                            anchors.fill: parent
                            radius: 6
                        }
                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: 8
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: row.isFolder ? "folder" : "doc.richtext"
                                color: row.isFolder ? dialog.tc.accent : dialog.tc.inkDim
                                width: 14
                                height: 14
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 22
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font: Typography.font(Typo.Detail)
                                color: row.isFolder ? dialog.tc.ink : dialog.tc.inkSoft
                            }
                        }
                        TapHandler {
                            onTapped: {
                                list.currentIndex = row.index
                                row.choose()
                            }
                        }
                    }
                }
                Text {
                    anchors.centerIn: parent
                    visible: list.count === 0
                    text: "Empty folder"
                    textFormat: Text.PlainText
                    font: Typography.font(Typo.Caption)
                    color: dialog.tc.inkDim
                }
            }

            Column {
                width: parent.width
                spacing: 4
                Text {
                    text: "Save as"
                    textFormat: Text.PlainText
                    font: Typography.font(Typo.CaptionMedium)
                    color: dialog.tc.inkSoft
                }
                InputField {
                    id: nameField
                    objectName: "saveName"
                    width: parent.width
                    placeholder: "File name"
                    text: dialog.model.name
                    onTextChanged: if (text !== dialog.model.name) dialog.model.name = text
                    onSubmitted: dialog.model.save()
                    // the Return that asks whether to replace is not also its answer
                    Keys.onReturnPressed: {}
                    Keys.onEnterPressed: {}
                    KeyNavigation.tab: list
                }
                Text {
                    objectName: "saveType"
                    text: dialog.model.typeLabel
                    textFormat: Text.PlainText
                    font: Typography.font(Typo.Footnote)
                    color: dialog.tc.inkDim
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            // asked before a file is replaced
            Column {
                objectName: "saveReplace"
                width: parent.width
                spacing: 8
                visible: dialog.askingToReplace
                onVisibleChanged: {
                    if (visible)
                        keepButton.forceActiveFocus()
                    else if (dialog.opened)
                        nameField.forceFieldFocus() // kept: back to the name, for another one
                }
                Text {
                    objectName: "saveReplaceMessage"
                    width: parent.width
                    text: "\u201C" + dialog.model.replacing + "\u201D already exists. Do you want to replace it?"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Typography.font(Typo.Detail)
                    color: dialog.tc.ink
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    PendroButton {
                        id: keepButton
                        objectName: "saveKeep"
                        kind: Looks.Secondary
                        text: "Cancel"
                        KeyNavigation.tab: replaceButton
                        onClicked: dialog.model.keep()
                    }
                    PendroButton {
                        id: replaceButton
                        objectName: "saveReplaceButton"
                        kind: Looks.Destructive
                        text: "Replace"
                        KeyNavigation.tab: keepButton
                        onClicked: dialog.model.replace()
                    }
                }
            }

            Row {
                anchors.right: parent.right
                spacing: 8
                visible: !dialog.askingToReplace
                PendroButton {
                    id: cancelButton
                    objectName: "saveCancel"
                    kind: Looks.Secondary
                    text: "Cancel"
                    KeyNavigation.tab: saveButton
                    onClicked: dialog.model.cancel()
                }
                PendroButton {
                    id: saveButton
                    objectName: "saveAccept"
                    kind: Looks.Accent
                    text: "Save"
                    enabled: dialog.model.name.trim().length > 0
                    KeyNavigation.tab: nameField
                    onClicked: dialog.model.save()
                }
            }
        }
    }
}
