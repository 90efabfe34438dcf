import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Pendro

// The app's pop-up menu: rows of plain text on a card surface, the row under the
// pointer or the keyboard in the accent, a checkmark after the checked row. It is
// as wide as its widest row (up to `maximumWidth`, past which names wrap),
// stays inside the window and closes on a choice, Escape or a click elsewhere.
// The arrows, Home and End move the row, Return or Space chooses it.
//
//     PendroMenu {
//         id: menu
//         items: model.menuItems          // MenuItems: {text, value, checked} or a divider
//         onChosen: (value) => model.choose(value)
//     }
//     ... menu.openBelow(button)
PendroPopup {
    id: menu
    property var items: []
    property real maximumWidth: 280
    // The row under the pointer or the keyboard; -1 for none.
    property int current: -1
    readonly property pendroColors tc: Theme.colors

    signal chosen(var value)

    // Below `anchor`, from its leading edge; pushed inside the window when it
    // would leave it.
    function openBelow(anchor) {
        parent = anchor
        x = 0
        y = anchor.height + 4
        open()
    }
    function choose(index) {
        if (!MenuItems.isChoice(items, index))
            return
        const value = items[index].value
        close()
        chosen(value)
    }

    margins: 8
    padding: 5
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    implicitWidth: Math.min(maximumWidth, Math.max(160, rows.implicitWidth + leftPadding + rightPadding))
    implicitHeight: rows.implicitHeight + topPadding + bottomPadding
    onAboutToShow: current = MenuItems.start(items)

    enter: Transition {
        enabled: !Theme.reduceMotion
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Looks.hoverDuration; easing.type: Easing.OutQuad }
    }

    background: CardSurface {
        radius: 10
        stroke: menu.tc.hairline
    }

    contentItem: FocusScope {
        implicitWidth: rows.implicitWidth
        implicitHeight: rows.implicitHeight
        focus: true
        Accessible.role: Accessible.PopupMenu

        Keys.onPressed: (event) => {
            switch (event.key) {
            case Qt.Key_Down: menu.current = MenuItems.step(menu.items, menu.current, 1); break
            case Qt.Key_Up: menu.current = MenuItems.step(menu.items, menu.current, -1); break
            case Qt.Key_Home: menu.current = MenuItems.step(menu.items, -1, 1); break
            case Qt.Key_End: menu.current = MenuItems.step(menu.items, -1, -1); break
            case Qt.Key_Return:
            case Qt.Key_Enter:
            case Qt.Key_Space: menu.choose(menu.current); break
            default: return
            }
            event.accepted = true
        }

        // A layout, not a Column: its width comes from the rows' own widths, which
        // then all stretch to the widest.
        ColumnLayout {
            id: rows
            width: parent.width
            spacing: 0
            Repeater {
                model: menu.items
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property bool divider: modelData.divider === true
                    readonly property bool lit: menu.current === index && !divider
                    objectName: divider ? "menuDivider" : "menuItem-" + index
                    Layout.fillWidth: true
                    implicitWidth: divider ? 0 : label.implicitWidth + 24 + (check.visible ? check.width + 16 : 0)
                    implicitHeight: divider ? 9 : Math.max(26, label.implicitHeight + 10)
                    Accessible.role: divider ? Accessible.Separator : Accessible.MenuItem
                    Accessible.name: divider ? "" : modelData.text
                    Accessible.checkable: !divider
                    Accessible.checked: modelData.checked === true
                    Accessible.onPressAction: menu.choose(index)

                    Rectangle {
                        visible: row.divider
                        x: 8; width: parent.width - 16; height: 1
                        anchors.verticalCenter: parent.verticalCenter
                        color: menu.tc.divider
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: row.lit
                        radius: 6
                        color: menu.tc.accent
                    }
                    TypoText {
                        id: label
                        objectName: "menuText"
                        visible: !row.divider
                        x: 12
                        width: parent.width - x - (check.visible ? check.width + 20 : 12)
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.divider ? "" : row.modelData.text
                        // a long name wraps, read whole; a name written right to
                        // left runs so from where the row starts
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        typo: Typo.Detail
                        color: row.lit ? "white" : menu.tc.ink
                    }
                    Icon {
                        id: check
                        objectName: "menuCheck"
                        visible: !row.divider && row.modelData.checked === true
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 11; height: 11
                        name: "checkmark"
                        color: row.lit ? "white" : menu.tc.accent
                    }
                    HoverHandler {
                        id: hover
                        enabled: !row.divider
                        onHoveredChanged: if (hovered) menu.current = row.index
                    }
                    HoverCursor { hovered: hover.hovered; enabled: !row.divider }
                    TapHandler {
                        enabled: !row.divider
                        onTapped: menu.choose(row.index)
                    }
                }
            }
        }
    }
}
