import QtQuick
import QtQuick.Templates as T
import Pendro

// A modal question with a safe answer and a destructive one, on a card surface in
// the middle of the window. The safe button takes the focus when it opens; Return
// presses the button that has the focus (so the destructive answer is never taken
// by default), Escape cancels, Tab moves between the two. Either answer closes it.
// Without a cancelText it is a notice to acknowledge: one button, which Return and
// Escape both press. While it is shown the window's shortcuts wait.
PendroPopup {
    id: dialog
    property string title: ""
    // Shown as plain text: it may quote what users typed.
    property string message: ""
    property int messageLines: 4
    property string confirmText: "OK"
    property string cancelText: "Cancel"
    readonly property bool acknowledgeOnly: cancelText.length === 0
    // The confirming button's look: destructive by default when there is a choice.
    property int confirmKind: acknowledgeOnly ? Looks.Accent : Looks.Destructive

    signal confirmed()
    signal cancelled()

    function confirm() {
        close()
        confirmed()
    }
    function cancel() {
        close()
        cancelled()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 360
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    modal: true
    focus: true
    padding: 20
    closePolicy: T.Popup.NoAutoClose
    onOpened: (acknowledgeOnly ? confirmButton : cancelButton).forceActiveFocus(Qt.TabFocusReason)

    T.Overlay.modal: Rectangle { color: Looks.wash(Looks.Scrim, Theme.colors) }

    enter: Transition {
        enabled: !Theme.reduceMotion
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Looks.quickEaseDuration; easing.type: Easing.OutQuad }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: Looks.quickEaseDuration; easing.type: Easing.OutQuad }
    }

    background: CardSurface {
        stroke: Theme.colors.hairline
    }

    contentItem: FocusScope {
        implicitHeight: column.implicitHeight
        Accessible.role: Accessible.AlertMessage
        Accessible.name: dialog.title
        Accessible.description: dialog.message

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                dialog.acknowledgeOnly || confirmButton.activeFocus ? dialog.confirm() : dialog.cancel()
            else if (event.key === Qt.Key_Escape)
                dialog.acknowledgeOnly ? dialog.confirm() : dialog.cancel()
            else
                return
            event.accepted = true
        }

        ModalMark {}

        Column {
            id: column
            width: parent.width
            spacing: 8

            Text {
                objectName: "confirmTitle"
                width: parent.width
                text: dialog.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Typography.font(Typo.Title)
                color: Theme.colors.ink
            }
            Text {
                objectName: "confirmMessage"
                visible: dialog.message.length > 0 // a title alone leaves no empty line under it
                width: parent.width
                text: dialog.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: dialog.messageLines
                elide: Text.ElideRight
                font: Typography.font(Typo.Detail)
                color: Theme.colors.inkSoft
            }
            Item { width: 1; height: 8 }
            Row {
                anchors.right: parent.right
                spacing: 8
                PendroButton {
                    id: cancelButton
                    objectName: "confirmCancel"
                    visible: !dialog.acknowledgeOnly
                    kind: Looks.Secondary
                    text: dialog.cancelText
                    Accessible.name: dialog.cancelText
                    KeyNavigation.tab: confirmButton
                    onClicked: dialog.cancel()
                }
                PendroButton {
                    id: confirmButton
                    objectName: "confirmAccept"
                    kind: dialog.confirmKind
                    text: dialog.confirmText
                    Accessible.name: dialog.confirmText
                    KeyNavigation.tab: dialog.acknowledgeOnly ? null : cancelButton
                    onClicked: dialog.confirm()
                }
            }
        }
    }
}
