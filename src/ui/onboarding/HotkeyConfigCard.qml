import QtQuick
import Pendro

// Shows the push-to-talk shortcut and records a new one from the modifier keys
// held in this window.
OnboardingCard {
    id: card
    required property HotkeyRecorder recorder
    objectName: "hotkeyCard"

    // Recording holds the desktop's hotkey back: it ends when the card leaves the
    // screen, the window closed or hidden included.
    readonly property bool shown: visible && Window.visibility !== Window.Hidden
    onShownChanged: if (!shown) recorder.stop()
    Component.onDestruction: recorder.stop()

    Column {
        width: parent.width
        spacing: 12
        TypoText {
            typo: Typo.CardLabel
            text: card.recorder.recording ? "Recording new shortcut" : "Push-to-talk shortcut"
        }
        Row {
            visible: !card.recorder.recording
            width: parent.width
            spacing: 12
            KbdChipRow {
                id: currentChips
                anchors.verticalCenter: parent.verticalCenter
                glyphs: card.recorder.currentGlyphs
            }
            TypoText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - currentChips.width - change.width - 24
                text: card.recorder.currentName
                typo: Typo.Caption
            }
            PendroButton {
                id: change
                objectName: "changeHotkey"
                kind: Looks.Tertiary
                iconName: "pencil"
                text: "CHANGE"
                onClicked: card.recorder.startRecording()
            }
        }
        Column {
            visible: card.recorder.recording
            width: parent.width
            spacing: 12
            TypoText {
                width: parent.width
                text: "Hold at least two of Control, Alt and Shift. Release when done."
                wrapMode: Text.WordWrap
                typo: Typo.Caption
            }
            Row {
                spacing: 12
                height: 28
                TypoText {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.recorder.capturedGlyphs.length === 0
                    text: "Waiting for keys…"
                    color: Theme.colors.inkDim
                    typo: Typo.Figure
                }
                KbdChipRow {
                    anchors.verticalCenter: parent.verticalCenter
                    glyphs: card.recorder.capturedGlyphs
                }
                TypoText {
                    objectName: "hotkeyMessage"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.recorder.capturedGlyphs.length > 0
                    text: card.recorder.validationMessage
                    typo: Typo.Footnote
                }
            }
            Row {
                spacing: 8
                PendroButton {
                    objectName: "cancelHotkey"
                    kind: Looks.Tertiary
                    text: "CANCEL"
                    onClicked: card.recorder.cancel()
                }
                PendroButton {
                    objectName: "saveHotkey"
                    kind: Looks.Accent
                    text: "SAVE"
                    enabled: card.recorder.canSave
                    onClicked: card.recorder.save()
                }
            }
        }
    }
}
