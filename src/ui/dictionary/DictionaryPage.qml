import QtQuick
import QtQuick.Layouts
import Pendro

// The voice dictionary page: the personal terms, one section per project with its
// active toggle, and the row that adds a project dictionary. The page is one list,
// so however many terms there are only the rows on screen are made; each row
// draws its slice of its section's card.
FocusScope {
    id: page
    objectName: "dictionaryPage"
    property ProjectPagesServices services: null
    readonly property pendroColors tc: Theme.colors
    readonly property DictionaryPageModel model: pageModel

    DictionaryPageModel {
        id: pageModel
        services: page.services
    }

    PageList {
        id: list
        objectName: "dictionaryList"
        anchors.fill: parent
        focus: true
        model: pageModel
        // A row kept for reuse would lay out the texts of the row it becomes at once,
        // a screenful of them in one turn after the list changes whole (an import);
        // a new row makes its fields over turns.
        list.reuseItems: false
        // a deleted term hands the keyboard on to the row now at its place
        LeavingRowFocus { list: list.list }

        header: PageHeader {
            section: "VOICE RECOGNITION"
            title: "Dictionary"
            PendroButton {
                objectName: "bulkImportButton"
                kind: Looks.Secondary
                iconName: "square.and.arrow.down"
                text: "Bulk import"
                onClicked: pageModel.importSheet.shown = true
            }
        }

        delegate: Item {
            id: row
            required property int index
            required property int kind
            required property string section
            required property string sectionName
            required property bool active
            required property string entryId
            required property string term
            required property string shownTerm
            required property string hint
            required property bool firstInCard
            required property bool lastInCard
            required property string draftTerm
            required property string draftHint
            required property bool canAdd

            width: list.width
            height: loader.height
            Loader {
                id: loader
                x: list.columnX
                width: list.columnWidth
                sourceComponent: {
                    switch (row.kind) {
                    case DictionaryPageModel.Label: return labelRow
                    case DictionaryPageModel.Entry: return entryRow
                    case DictionaryPageModel.Add: return addRow
                    default: return newProjectRow
                    }
                }
            }

            Component {
                id: labelRow
                Item {
                    objectName: "sectionLabel-" + (row.section || "personal")
                    height: (row.index === 0 ? 0 : 40) + labelLine.height + 10
                    RowLayout {
                        id: labelLine
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 10
                        width: parent.width
                        spacing: 12
                        TypoText {
                            id: sectionName
                            objectName: "sectionName"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            Layout.alignment: Qt.AlignVCenter
                            typo: Typo.SectionLabel
                            text: row.sectionName
                            // a name written right to left runs so from where the row starts
                            horizontalAlignment: Text.AlignLeft
                            Accessible.role: Accessible.Heading
                            HoverHandler { id: sectionHover }
                            HoverTip {
                                text: sectionName.text
                                shown: sectionHover.hovered && sectionName.truncated
                            }
                        }
                        TypoText {
                            visible: row.section === ""
                            typo: Typo.Caption
                            color: page.tc.inkDim
                            text: "Always active"
                        }
                        ProjectActiveToggle {
                            objectName: "activeToggle"
                            visible: row.section !== ""
                            isActive: row.active
                            onClicked: pageModel.toggleActiveProject(row.section, isActive)
                        }
                    }
                }
            }

            Component {
                id: entryRow
                SectionCard {
                    objectName: "entry-" + row.entryId
                    openTop: !row.firstInCard
                    openBottom: true
                    stroke: row.active ? Looks.wash(Looks.Lit, page.tc) : page.tc.hairline
                    lineWidth: row.section === "" || row.active ? 1 : 0.5
                    EntryRow {
                        width: parent.width
                        model: pageModel
                        section: row.section
                        entryId: row.entryId
                        term: row.term
                        shownTerm: row.shownTerm
                        hint: row.hint
                        onRemoveAsked: pageModel.requestRemoval(row.section, row.entryId, row.shownTerm)
                        onMade: list.rowMade(row.index)
                    }
                    ThemeDivider { width: parent.width }
                }
            }

            Component {
                id: addRow
                SectionCard {
                    objectName: "addRow-" + (row.section || "personal")
                    openTop: !row.firstInCard
                    stroke: row.active ? Looks.wash(Looks.Lit, page.tc) : page.tc.hairline
                    lineWidth: row.section === "" || row.active ? 1 : 0.5
                    Item {
                        width: parent.width
                        height: addLine.implicitHeight + 24
                        RowLayout {
                            id: addLine
                            x: 16
                            width: parent.width - 32
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            PlainField {
                                id: termField
                                objectName: "addTerm"
                                Layout.preferredWidth: 200
                                placeholder: "Term"
                                font: Typography.font(Typo.Detail)
                                maximumLength: TypedLine.maxLength
                                text: row.draftTerm
                                onEdited: pageModel.setDraftTerm(row.section, text)
                                onAccepted: pageModel.addTerm(row.section)
                            }
                            PlainField {
                                objectName: "addHint"
                                Layout.fillWidth: true
                                placeholder: "Hint (optional)"
                                font: Typography.font(Typo.Caption)
                                textColor: page.tc.inkSoft
                                maximumLength: TypedLine.maxLength
                                text: row.draftHint
                                onEdited: pageModel.setDraftHint(row.section, text)
                                // the term added, the next one starts with its term
                                onAccepted: {
                                    pageModel.addTerm(row.section)
                                    termField.focusField()
                                }
                            }
                            IconHover {
                                objectName: "addButton"
                                tint: Looks.AccentTint
                                padding: 3
                                radius: 6
                                enabled: row.canAdd
                                opacity: enabled ? 1 : 0.4
                                accessibleName: row.section === "" ? "Add personal term" : "Add term to " + row.sectionName
                                onClicked: pageModel.addTerm(row.section)
                                Icon {
                                    width: 16; height: 16
                                    name: "plus.circle.fill"
                                    color: page.tc.accent
                                }
                            }
                        }
                    }
                }
            }

            Component {
                id: newProjectRow
                Item {
                    height: 40 + newLine.implicitHeight
                    RowLayout {
                        id: newLine
                        anchors.bottom: parent.bottom
                        width: parent.width
                        spacing: 8
                        InputField {
                            objectName: "newProjectDictionary"
                            placeholder: "New project dictionary\u2026"
                            text: pageModel.newProjectName
                            onTextChanged: pageModel.newProjectName = text
                            onSubmitted: pageModel.createProject()
                        }
                        PendroButton {
                            objectName: "addProjectButton"
                            kind: Looks.Accent
                            iconName: "plus"
                            text: "Add project"
                            enabled: pageModel.canCreateProject
                            onClicked: pageModel.createProject()
                        }
                    }
                }
            }
        }
    }

    // Made the first time it opens.
    Loader {
        id: sheetLoader
        active: false
        sourceComponent: BulkImportSheet {
            model: pageModel.importSheet
        }
        Connections {
            target: pageModel.importSheet
            function onShownChanged() {
                if (pageModel.importSheet.shown && !sheetLoader.active) {
                    sheetLoader.active = true
                    sheetLoader.item.open()
                }
            }
        }
    }

    DeleteDialog {
        objectName: "deleteEntryDialog"
        confirmation: pageModel.deleteConfirmation
    }

    ConfirmDialog {
        id: importDone
        objectName: "importDoneDialog"
        title: pageModel.importSheet.doneTitle
        message: pageModel.importSheet.doneMessage
        confirmText: "OK"
        cancelText: ""
        onConfirmed: pageModel.importSheet.dismissDone()
    }
    Connections {
        target: pageModel.importSheet
        function onDoneChanged() {
            if (pageModel.importSheet.showDone)
                importDone.open()
        }
    }
}
