import QtQuick
import QtQuick.Templates as T

// A field's drop-down: as large as its content, closed by Escape or a press outside
// the field that opens it. Built on Templates alone, so no Controls style is loaded.
PendroPopup {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 0
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
}
