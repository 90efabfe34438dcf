import QtQuick
import Pendro

// The page scaffold's frame for a page that is one long list (the canvas, a
// column at most 820 wide with 48 on the sides, 72 above and 48 below), so that
// only the rows on screen are made. `header` and `footer` are laid out in the
// column above and below the rows; delegates place themselves at `columnX`,
// `columnWidth` wide.
FocusScope {
    id: root
    property alias model: list.model
    property alias delegate: list.delegate
    property Component header: null
    property Component footer: null
    readonly property alias list: list
    readonly property real columnWidth: Math.max(0, Math.min(820, width - 96))
    readonly property real columnX: Math.round((width - columnWidth) / 2)

    // The keyboard to the first control of row `index`, or of the header for -1. A
    // row made ahead of sight is made a part at a time: one whose parts are still
    // coming takes the keyboard once its delegate says they are (`rowMade`).
    property int focusDue: -2
    function focusRow(index) {
        list.forceLayout() // the rows as the model has them now
        focusDue = TabNavigation.focusFirstIn(index < 0 ? list.headerItem : list.itemAtIndex(index)) ? -2 : index
    }
    function rowMade(index) {
        if (index === focusDue)
            focusRow(index)
    }

    CanvasBackground {
        anchors.fill: parent
    }

    ListView {
        id: list
        objectName: "pageList"
        anchors.fill: parent
        focus: true
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        // no current row: a row made current would take the focus from a field the user types in
        currentIndex: -1
        FocusInSight { viewport: list }
        ListTabOrder { list: list }
        // A list grows its header upwards, keeping its rows where they are: a header
        // that grows after the rows are placed (its column is laid out a frame
        // later, or what it shows changes) would push its own top out of sight.
        // While the page rests at its top it stays there.
        property bool atTop: true
        onContentYChanged: atTop = contentY <= originY + 0.5
        onOriginYChanged: if (atTop) contentY = originY

        // scrolling by keys, as the page scaffold does
        Keys.onPressed: (event) => {
            const page = Math.max(0, height - 40)
            const first = originY
            const last = Math.max(0, contentHeight - height) + originY
            let y = contentY
            switch (event.key) {
            case Qt.Key_PageDown: y += page; break
            case Qt.Key_PageUp: y -= page; break
            case Qt.Key_Down: y += 40; break
            case Qt.Key_Up: y -= 40; break
            case Qt.Key_Home: y = first; break
            case Qt.Key_End: y = last; break
            default: return
            }
            contentY = Math.max(first, Math.min(last, y))
            event.accepted = true
        }

        header: Item {
            width: list.width
            height: 72 + headerSlot.height
            Loader {
                id: headerSlot
                y: 72
                x: root.columnX
                width: root.columnWidth
                sourceComponent: root.header
            }
        }
        footer: Item {
            width: list.width
            height: footerSlot.height + 48
            Loader {
                id: footerSlot
                x: root.columnX
                width: root.columnWidth
                sourceComponent: root.footer
            }
        }
    }
}
