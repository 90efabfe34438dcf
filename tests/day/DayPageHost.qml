import QtQuick
import Pendro

// A test window that hosts the day strip and the day page on the app's canvas, as
// the home page does.
Rectangle {
    id: host
    required property DayView day
    required property DayStripModel strip
    property alias page: page
    width: 760
    height: 2000
    color: Theme.colors.canvas

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        FocusInSight { viewport: scroller }
        Column {
            id: column
            x: 20; y: 20
            width: host.width - 40
            spacing: 12
            DayNavStrip {
                width: parent.width
                strip: host.strip
                calendar: host.day.calendar
            }
            DayPage {
                id: page
                objectName: "dayPage"
                width: parent.width
                day: host.day
                viewport: scroller
            }
        }
    }
}
