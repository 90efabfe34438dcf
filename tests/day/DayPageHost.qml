import QtQuick
import Pendro

// A test window that hosts the day page on the app's canvas, as the home page does.
Rectangle {
    id: host
    required property ThemeManager theme
    required property DayView day
    property alias page: page
    width: 760
    height: 2000
    color: theme.colors.canvas

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentHeight: page.implicitHeight + 40
        DayPage {
            id: page
            objectName: "dayPage"
            x: 20; y: 20
            width: host.width - 40
            theme: host.theme
            day: host.day
            viewport: scroller
        }
    }
}
