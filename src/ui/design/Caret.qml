import QtQuick
import Pendro

// The text fields' caret (their cursor delegate; the field places and sizes it):
// a line in the text's colour that blinks on the window's shared ticks and stays
// steady while the user types or moves it.
Rectangle {
    id: caret
    objectName: "caret"
    readonly property TextInput field: parent as TextInput
    width: 1
    color: field ? field.color : "transparent"
    visible: blink.shown
    // A focused field of a covered window keeps its focus: it blinks only on screen.
    WindowExposure { id: exposure; window: caret.Window.window }
    CaretBlink {
        id: blink
        active: caret.field !== null && caret.field.cursorVisible && !caret.field.readOnly
                && caret.field.selectionStart === caret.field.selectionEnd && exposure.exposed
    }
    Connections {
        target: caret.field
        function onCursorPositionChanged() { blink.restart() }
        function onTextChanged() { blink.restart() }
    }
}
