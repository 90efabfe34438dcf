import QtQuick
import Pendro

// "Add reason", opening in place to a one-line editor. The open flag and the typed
// text are kept by the day view and come back as the row's roles, so a refresh of
// the store does not lose a draft.
Item {
    id: editor
    required property Item card
    required property string logId
    readonly property pendroColors tc: Theme.colors
    required property bool editing
    required property string draft

    objectName: "reasonEditor-" + logId
    implicitHeight: editing ? editRow.implicitHeight : link.implicitHeight

    // Opened by the user: what they type next goes into the field.
    function startEditing() {
        card.setEditing(logId, true)
        field.forceFieldFocus()
    }
    function save() {
        card.day.saveReason(logId, field.text)
        close()
    }
    function cancel() { close() }
    function close() {
        card.setEditing(logId, false)
        card.setDraft(logId, "")
        field.text = ""
    }

    TypoText {
        id: link
        objectName: "addReason"
        visible: !editor.editing
        text: "Add reason"
        typo: Typo.CaptionLink
        Accessible.role: Accessible.Button
        Accessible.name: "Add reason"
        activeFocusOnTab: true
        Activation.onActivated: editor.startEditing()
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: editor.startEditing() }
        FocusRing { cornerRadius: 4 }
    }

    Row {
        id: editRow
        visible: editor.editing
        width: parent.width
        spacing: 8
        InputField {
            id: field
            objectName: "reasonField"
            width: parent.width - saveButton.width - cancelButton.width - 16
            placeholder: "Why did you switch?"
            maximumLength: TypedLine.maxLength
            text: editor.draft
            onTextChanged: if (text !== editor.draft) editor.card.setDraft(editor.logId, text)
            onSubmitted: editor.save()
            Accessible.name: "Why did you switch?"
        }
        PendroButton {
            id: saveButton
            objectName: "saveReason"
            kind: Looks.Accent
            text: "Save"
            Accessible.name: "Save"
            onClicked: editor.save()
        }
        PendroButton {
            id: cancelButton
            objectName: "cancelReason"
            kind: Looks.Tertiary
            text: "Cancel"
            Accessible.name: "Cancel"
            onClicked: editor.cancel()
        }
    }
}
