import QtQuick
import Pendro

// The frame of a full page: the canvas, a vertical scroll area without visible
// indicators, and one centred column at most 820 wide with 48 on the sides, 72
// above and 48 below (a window of its own may ask for other margins). Children
// stack from the top and take the column's width (`width: parent.width`). Its
// implicit height holds the whole column, margins included.
FocusScope {
    id: root
    default property alias content: column.data
    readonly property real columnWidth: column.width
    // False while the page still makes its parts: its first control may be missing.
    property bool ready: true
    property real topMargin: 72
    property real sideMargin: 48
    property real bottomMargin: 48

    implicitHeight: column.implicitHeight + topMargin + bottomMargin

    CanvasBackground {
        anchors.fill: parent
    }

    Flickable {
        id: flick
        objectName: "pageScroll"
        anchors.fill: parent
        focus: true
        clip: true
        contentWidth: width
        contentHeight: root.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        FocusInSight { viewport: flick }

        // scrolling by keys, as the wheel scrolls
        Keys.onPressed: (event) => {
            const page = Math.max(0, height - 40)
            const last = Math.max(0, contentHeight - height)
            let y = contentY
            switch (event.key) {
            case Qt.Key_PageDown: y += page; break
            case Qt.Key_PageUp: y -= page; break
            case Qt.Key_Down: y += 40; break
            case Qt.Key_Up: y -= 40; break
            case Qt.Key_Home: y = 0; break
            case Qt.Key_End: y = last; break
            default: return
            }
            contentY = Math.max(0, Math.min(last, y))
            event.accepted = true
        }

        Column {
            id: column
            y: root.topMargin
            width: Math.max(0, Math.min(820, flick.width - 2 * root.sideMargin))
            x: Math.round((flick.width - width) / 2)
        }
    }
}
