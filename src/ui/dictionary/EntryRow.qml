import QtQuick
import Pendro

// One term of the dictionary, edited in place: the term and its hint as fields
// and a remove button. An edit ends with Return or when the focus leaves a field;
// the page's model decides what it changes and what the fields then show. While
// a field has the focus, a change of the entry from elsewhere leaves the typing be.
//
// The fields are made over the next turns, a few rows a turn: a screenful of rows
// made at once, each text laid out and each emoji's colour picture decoded, held
// the window. The row is as high before they come as after.
Item {
    id: entryRow
    required property DictionaryPageModel model
    required property string section
    required property string entryId
    required property string term
    required property string shownTerm // as shown among other text
    required property string hint
    readonly property pendroColors tc: Theme.colors
    readonly property bool editing: line.item ? line.item.editing : false
    signal removeAsked()
    // The fields are there: the row can take the keyboard.
    signal made()

    // a line of the larger font, with room for a field's underline, whatever the text
    FontMetrics { id: termMetrics; font: Typography.font(Typo.RowLabel) }
    FontMetrics { id: hintMetrics; font: Typography.font(Typo.Caption) }
    implicitHeight: Math.ceil(Math.max(termMetrics.height, hintMetrics.height)) + 6 + 20
    height: implicitHeight

    onTermChanged: if (line.item && !editing) line.item.termField.text = term
    onHintChanged: if (line.item && !editing) line.item.hintField.text = hint

    function commit() {
        const fields = line.item
        const shown = entryRow.model.commitEdit(entryRow.section, entryRow.entryId, fields.termField.text,
                                                fields.hintField.text)
        if (fields.termField.text !== shown.term)
            fields.termField.text = shown.term
        if (fields.hintField.text !== shown.hint)
            fields.hintField.text = shown.hint
    }

    Loader {
        id: line
        x: 16
        width: parent.width - 32
        height: parent.height - 20
        anchors.verticalCenter: parent.verticalCenter
        asynchronous: true
        onLoaded: entryRow.made()
        // Placed by bindings, not by a layout: a layout sizes the fields a polish
        // after they are made, and each new width lays their text out again.
        sourceComponent: Item {
            id: fields
            readonly property alias termField: termField
            readonly property alias hintField: hintField
            readonly property bool editing: termField.editing || hintField.editing
            Component.onCompleted: { termField.text = entryRow.term; hintField.text = entryRow.hint }

            PlainField {
                id: termField
                objectName: "termField"
                width: Math.min(200, fields.width)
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
                x: fields.width - width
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
}
