import QtQuick
import Pendro

// Why the app cannot start, in a small window of its own: acknowledging it (or
// closing the window) ends the app.
Window {
    id: window
    required property ThemeManager theme
    Theme.manager: theme
    required property AppNotices notices

    objectName: "startRefusal"
    width: 420
    height: 260
    visible: true
    title: "Pendro"
    color: Theme.colors.canvas

    NoticeDialog {
        notices: window.notices
    }
}
