import QtQuick
import Pendro

// The push-to-talk keys on the settings page: at rest the stored keys and
// "Change"; while recording the keys held so far, why they cannot be saved,
// "Save" and "Cancel". Leaving the screen (the page left, the window closed or
// hidden) ends the recording without saving, and so does Escape. The keyboard
// goes with the buttons shown: to "Cancel" as recording starts, back to
// "Change" as it ends.
Row {
    id: view
    objectName: "pushToTalkPicker"
    required property PushToTalkPicker picker
    readonly property HotkeyRecorder recorder: picker.recorder

    spacing: 6
    // A closed window keeps its page: the recording, which holds the desktop's
    // hotkey back, must not outlive the sight of it.
    readonly property bool shown: visible && Window.visibility !== Window.Hidden
    onShownChanged: if (!shown) picker.stop()
    Component.onDestruction: picker.stop()

    readonly property bool recording: recorder.recording
    onRecordingChanged: if (shown) (recording ? cancelButton : changeButton).forceActiveFocus(Qt.TabFocusReason)
    Keys.onShortcutOverride: event => event.accepted = recording && event.key === Qt.Key_Escape
    Keys.onEscapePressed: event => {
        event.accepted = recording
        if (recording)
            picker.cancel()
    }

    KbdChipRow {
        objectName: "pickerChips"
        anchors.verticalCenter: parent.verticalCenter
        visible: !view.recorder.recording || view.recorder.capturedGlyphs.length > 0
        glyphs: view.recorder.recording ? view.recorder.capturedGlyphs : view.recorder.currentGlyphs
    }
    TypoText {
        objectName: "pickerMessage"
        anchors.verticalCenter: parent.verticalCenter
        visible: view.recorder.recording && text.length > 0
        text: view.recorder.capturedGlyphs.length === 0 ? "Hold keys…" : view.recorder.validationMessage
        typo: Typo.Footnote
    }
    PendroButton {
        id: changeButton
        objectName: "pickerChange"
        visible: !view.recorder.recording
        anchors.verticalCenter: parent.verticalCenter
        kind: Looks.Secondary
        iconName: "pencil"
        text: "Change"
        Accessible.name: "Change push-to-talk keys"
        onClicked: view.picker.startRecording()
    }
    PendroButton {
        objectName: "pickerSave"
        visible: view.recorder.recording
        anchors.verticalCenter: parent.verticalCenter
        kind: Looks.Secondary
        text: "Save"
        Accessible.name: "Save push-to-talk keys"
        enabled: view.recorder.canSave
        onClicked: view.picker.save()
    }
    PendroButton {
        id: cancelButton
        objectName: "pickerCancel"
        visible: view.recorder.recording
        anchors.verticalCenter: parent.verticalCenter
        kind: Looks.Tertiary
        text: "Cancel"
        Accessible.name: "Cancel recording"
        onClicked: view.picker.cancel()
    }
}
