import QtQuick
import Pendro

// The oldest notice still to read, with one button; acknowledging it brings the
// next, if any.
ConfirmDialog {
    id: dialog
    required property AppNotices notices

    objectName: "noticeDialog"
    title: notices.title
    message: notices.message
    messageLines: 8
    confirmText: "OK"
    cancelText: ""
    Component.onCompleted: open()
    onConfirmed: {
        notices.acknowledge()
        if (notices.pending)
            open()
    }
}
