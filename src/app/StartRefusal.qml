import QtQuick
import Pendro

// Why the app cannot start, in a small window of its own: acknowledging it (or
// closing the window) ends the app.
Window {
    id: window
    required property ThemeManager theme
    required property AppNotices notices

    objectName: "startRefusal"
    width: 420
    height: 260
    visible: true
    title: "Pendro"
    color: theme.colors.canvas

    ConfirmDialog {
        objectName: "noticeDialog"
        theme: window.theme
        title: window.notices.title
        message: window.notices.message
        messageLines: 8
        confirmText: "OK"
        cancelText: ""
        Component.onCompleted: open()
        onConfirmed: window.notices.acknowledge()
    }
}
