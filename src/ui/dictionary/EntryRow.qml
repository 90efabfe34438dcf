import QtQuick
import Pendro

// One term of the dictionary, edited in place: the term and its hint as fields
// and a remove button. An edit ends with Return or when the focus leaves a field;
// the page's model decides what it changes and what the fields then show. While
// a field has the focus, a change of the entry from elsewhere leaves the typing be.
Item {
    id: entryRow
    required property DictionaryPageModel model
    required property string section
    required property string entryId
    required property string term
    required property string shownTerm // as shown among other text
    required property string hint
    readonly property pendroColors tc: Theme.colors
    readonly property bool editing: termField.editing || hintField.editing
    signal removeAsked()

    implicitHeight: line.height + 20
    height: implicitHeight

    onTermChanged: if (!editing) termField.text = term
    onHintChanged: if (!editing) hintField.text = hint
    Component.onCompleted: { termField.text = term; hintField.text = hint }

    function commit() {
        const shown = entryRow.model.commitEdit(entryRow.section, entryRow.entryId, termField.text, hintField.text)
        if (termField.text !== shown.term)
            termField.text = shown.term
        if (hintField.text !== shown.hint)
            hintField.text = shown.hint
    }

    // Placed by bindings, not by a layout: a layout sizes the fields a polish after
    // they are made, and each new width lays their text out again.
    Item {
        id: line
        x: 16
        width: parent.width - 32
        height: Math.max(termField.implicitHeight, hintField.implicitHeight, removeButton.implicitHeight)
        anchors.verticalCenter: parent.verticalCenter
        PlainField {
            id: termField
            objectName: "termField"
            width: Math.min(200, line.width)
            anchors.verticalCenter: parent.verticalCenter
            placeholder: "Term"
            maximumLength: TypedLine.maxLength
            font: Typography.font(Typo.RowLabel)
            onAccepted: entryRow.commit()
            onFocusLeft: entryRow.commit()
        }
        PlainField {
            id: hintField
            objectName: "hintField"
            x: termField.width + 12
            width: Math.max(0, removeButton.x - 12 - x)
            anchors.verticalCenter: parent.verticalCenter
            placeholder: "Hint (optional)"
            maximumLength: TypedLine.maxLength
            font: Typography.font(Typo.Caption)
            textColor: entryRow.tc.inkSoft
            onAccepted: entryRow.commit()
            onFocusLeft: entryRow.commit()
        }
        IconHover {
            id: removeButton
            objectName: "removeEntryButton"
            x: line.width - width
            anchors.verticalCenter: parent.verticalCenter
            tint: Looks.DangerTint
            padding: 3
            radius: 6
            accessibleName: "Remove " + entryRow.shownTerm
            onClicked: entryRow.removeAsked()
            Icon {
                width: 10; height: 10
                name: "xmark"
                color: entryRow.tc.inkDim
            }
        }
    }
}
