import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Pendro

// The bulk import sheet: pasted JSON or plain text, the dictionary it goes to,
// and the number of terms it holds. Cancel (or Escape) keeps the text and the
// target; an import shows itself here until it is on disk, then clears the text
// and keeps the target.
PendroPopup {
    id: sheet
    objectName: "bulkImportSheet"
    required property BulkImportModel model
    readonly property pendroColors tc: Theme.colors

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 500
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 24
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    onClosed: model.shown = false
    Connections {
        target: sheet.model
        function onShownChanged() {
            if (sheet.model.shown)
                sheet.open()
            else
                sheet.close()
        }
    }
    onOpened: (model.large ? clearButton : editor).forceActiveFocus()

    T.Overlay.modal: Rectangle { color: Looks.wash(Looks.Scrim, sheet.tc) }
    background: CardSurface {
        stroke: sheet.tc.hairline
    }

    contentItem: ColumnLayout {
        spacing: 16
        ModalMark {}

        TypoText {
            text: "Bulk import"
            typo: Typo.Heading
            Accessible.role: Accessible.Heading
        }
        TypoText {
            Layout.fillWidth: true
            text: "Paste JSON or plain text. Supported formats:"
            wrapMode: Text.Wrap
            typo: Typo.Detail
            color: sheet.tc.inkSoft
        }
        Column {
            spacing: 4
            Repeater {
                model: [
                    "\u2022 [\"Marvet\", \"indexer\", \"Tovane\"]",
                    "\u2022 {\"Marvet\": \"team member\", \"indexer\": \"service\"}",
                    "\u2022 [{\"term\": \"Marvet\", \"hint\": \"team member\"}]",
                    "\u2022 Plain text, one per line: Marvet (team member)",
                ]
                TypoText {
                    required property string modelData
                    text: modelData
                    typo: Typo.FigureSmall
                }
            }
        }
        RowLayout {
            spacing: 8
            TypoText {
                text: "Import to:"
                typo: Typo.Detail
                color: sheet.tc.inkSoft
            }
            // The target: "Personal" or a project, kept by the model as the project's id.
            Item {
                id: picker
                objectName: "importTarget"
                Layout.preferredWidth: Math.min(200, pickerLabel.implicitWidth + 36)
                Layout.preferredHeight: 28
                activeFocusOnTab: true
                Accessible.role: Accessible.ComboBox
                Accessible.name: "Import to: " + pickerLabel.text
                Activation.onActivated: openTargets()
                // The menu is made the first time it opens.
                function openTargets() {
                    targets.active = true
                    targets.item.items = sheet.model.targetMenu
                    targets.item.openBelow(picker)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: sheet.tc.chipBg
                    border.width: picker.activeFocus ? 1 : 0.5
                    border.color: picker.activeFocus ? sheet.tc.accent : sheet.tc.hairline
                }
                TypoText {
                    id: pickerLabel
                    x: 10
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    text: sheet.model.targetNames[sheet.model.targetIndex] ?? ""
                    typo: Typo.Detail
                }
                Icon {
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10; height: 10
                    name: "chevron.down"
                    color: sheet.tc.inkSoft
                }
                TapHandler { onTapped: picker.openTargets() }
                Loader {
                    id: targets
                    active: false
                    sourceComponent: PendroMenu {
                        objectName: "importTargetMenu"
                        onChosen: (index) => sheet.model.targetIndex = index
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 150
            Layout.minimumHeight: 150
            radius: 8
            color: sheet.tc.canvas
            border.width: editor.activeFocus && editor.visible ? 1 : 0.5
            border.color: editor.activeFocus && editor.visible ? sheet.tc.accent : sheet.tc.hairline
            clip: true
            // A click anywhere in the box, its margins too, types into the editor.
            TapHandler {
                enabled: !sheet.model.large
                onTapped: editor.forceActiveFocus()
            }
            Flickable {
                id: editorScroll
                anchors.fill: parent
                anchors.margins: 8
                visible: !sheet.model.large
                contentWidth: width
                contentHeight: editor.height
                boundsBehavior: Flickable.StopAtBounds
                TextEdit {
                    id: editor
                    objectName: "bulkEditor"
                    width: editorScroll.width
                    // the whole box, so that a click below the last line places the cursor
                    height: Math.max(implicitHeight, editorScroll.height)
                    // A text too long to lay out here is held by the model alone.
                    text: sheet.model.large ? "" : sheet.model.text
                    onTextChanged: if (!sheet.model.large && text !== sheet.model.text) sheet.model.text = text
                    textFormat: TextEdit.PlainText
                    // what is being imported stays as it is until it is on disk
                    readOnly: sheet.model.importing
                    wrapMode: TextEdit.WrapAnywhere
                    selectByMouse: true
                    activeFocusOnTab: true
                    font: Typography.font(Typo.Figure)
                    color: sheet.tc.ink
                    selectionColor: sheet.tc.accent
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Terms to import"
                    // Tab and Shift+Tab leave the terms (a text edit would type a tab);
                    // a paste the editor could not lay out at once goes to the model.
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                            (event.key === Qt.Key_Tab ? cancelButton : picker).forceActiveFocus(
                                event.key === Qt.Key_Tab ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                            event.accepted = true
                        } else if (event.matches(StandardKey.Paste)) {
                            event.accepted = sheet.model.pasteLarge(editor.selectionStart, editor.selectionEnd)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.MiddleButton
                        cursorShape: Qt.IBeamCursor
                        onPressed: (mouse) => {
                            const at = editor.positionAt(mouse.x, mouse.y)
                            mouse.accepted = sheet.model.pasteLarge(at, at, true)
                        }
                    }
                }
            }
            // A long paste, shown by its first lines; "Clear" gives the editor back.
            Item {
                objectName: "bulkHeadView"
                anchors.fill: parent
                anchors.margins: 8
                visible: sheet.model.large
                // the editor is gone from under the keys: they go to "Clear"
                onVisibleChanged: if (visible && sheet.opened) clearButton.forceActiveFocus()
                PendroButton {
                    id: clearButton
                    objectName: "bulkClear"
                    anchors.right: parent.right
                    kind: Looks.Tertiary
                    text: "Clear"
                    enabled: !sheet.model.importing
                    onClicked: {
                        sheet.model.text = ""
                        editor.forceActiveFocus()
                    }
                }
                TypoText {
                    anchors.left: parent.left
                    anchors.right: clearButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: clearButton.verticalCenter
                    text: sheet.model.sizeText
                    typo: Typo.Footnote
                }
                TypoText {
                    objectName: "bulkHead"
                    anchors.top: clearButton.bottom
                    anchors.topMargin: 4
                    anchors.bottom: parent.bottom
                    width: parent.width
                    clip: true
                    text: sheet.model.head
                    typo: Typo.Figure
                    color: sheet.tc.inkSoft
                }
            }
        }
        TypoText {
            objectName: "importNotice"
            Layout.fillWidth: true
            visible: text.length > 0
            text: sheet.model.notice
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            typo: Typo.Caption
            color: sheet.model.refused ? sheet.tc.danger : sheet.tc.inkSoft
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TypoText {
                objectName: "importPreview"
                Layout.fillWidth: true
                text: sheet.model.previewText
                typo: Typo.Footnote
                // the count, and whether the import is still on its way to disk
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            PendroButton {
                id: cancelButton
                objectName: "importCancel"
                kind: Looks.Secondary
                text: "Cancel"
                onClicked: sheet.model.shown = false
            }
            PendroButton {
                objectName: "importButton"
                kind: Looks.Accent
                text: "Import"
                enabled: sheet.model.canImport
                onClicked: sheet.model.importPasted()
            }
        }
    }
}
