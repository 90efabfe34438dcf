import QtQuick
import Pendro

// A date in a box like the text input; a click (or Space, Return, Down) opens the
// month popover below it. Picking writes `date` and reports it through `picked`.
Item {
    id: field
    required property LocalCalendar calendar
    property date date
    property date lower
    property date upper
    readonly property bool isOpen: popup.opened
    readonly property pendroColors tc: Theme.colors
    readonly property bool hovering: hover.hovered

    signal picked(date chosenDate)

    function open() { popup.open() }

    implicitWidth: 160
    implicitHeight: 40
    height: 40
    activeFocusOnTab: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: dateText.text
    Accessible.onPressAction: popup.opened ? popup.close() : popup.open()
    Activation.onActivated: popup.open()
    Keys.onDownPressed: popup.open()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: field.tc.paper
        border.width: 1
        border.color: field.isOpen || field.activeFocus ? field.tc.accent
                      : field.hovering ? Looks.wash(Looks.HoverOutline, field.tc)
                      : field.tc.inputBorder
        Behavior on border.color {
            enabled: !Theme.reduceMotion
            ColorAnimation { duration: Looks.hoverDuration; easing.type: Easing.OutQuad }
        }
    }

    FocusRing { cornerRadius: 8 }

    Row {
        x: 12
        width: field.width - 24
        height: parent.height
        spacing: 8
        Icon {
            id: calendarIcon
            anchors.verticalCenter: parent.verticalCenter
            name: "calendar"
            width: 12
            height: 12
            color: field.tc.inkDim
        }
        TypoText {
            id: dateText
            objectName: "dateText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - calendarIcon.width - chevron.width - 2 * 8 - 4
            text: field.calendar.mediumDate(field.date)
            elide: Text.ElideRight
            typo: Typo.RowLabel
        }
        Item { width: 4; height: 1 }
        Icon {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            width: 9
            height: 9
            color: field.tc.inkDim
        }
    }

    TapHandler {
        onTapped: popup.opened ? popup.close() : popup.open()
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    DropdownPopup {
        id: popup
        objectName: "datePopup"
        y: field.height + 6
        width: 300
        onOpened: if (popover.item) popover.item.forceActiveFocus()
        background: Item {}
        // A new popover for each opening: it starts on the chosen date's month.
        contentItem: Loader {
            id: popover
            active: popup.visible
            sourceComponent: PendroDatePopover {
                calendar: field.calendar
                date: field.date
                lower: field.lower
                upper: field.upper
                radius: 10
                onPicked: chosen => {
                    field.date = chosen
                    popup.close()
                    field.picked(chosen)
                }
                onCloseRequested: popup.close()
            }
        }
    }
}
