import QtQuick
import QtQuick.Controls
import Pendro

// The home page's day: the "Day ended" label, the task cards (or the empty-day
// hint) and the "Day started" label, with the calendar the day strip opens.
Item {
    id: page
    required property ThemeManager theme
    required property DayView day
    readonly property var tc: theme.colors
    // The day strip opens the calendar by setting this; a choice closes it.
    property bool calendarOpen: false
    // A task was started or resumed and now leads: the home page scrolls to its top.
    signal scrollToTopRequested()

    implicitWidth: 720
    implicitHeight: column.implicitHeight

    onCalendarOpenChanged: calendarOpen ? calendarPopup.open() : calendarPopup.close()

    Connections {
        target: page.day.cards
        function onRunningTaskLeads() { page.scrollToTopRequested() }
    }

    Column {
        id: column
        width: parent.width

        BoundaryLabel {
            objectName: "dayEnded"
            theme: page.theme
            width: parent.width
            visible: page.day.boundary.shown
            title: "Day ended"
            time: page.day.boundary.endedTime
            bottomPadding: 16
        }

        Column {
            id: list
            width: parent.width
            spacing: 12
            // A new card springs in; cards that change places glide there.
            add: CardInsertTransition { enabled: !page.theme.reduceMotion }
            move: Transition {
                enabled: !page.theme.reduceMotion
                NumberAnimation {
                    property: "y"
                    duration: Looks.cardSpringDuration
                    easing.type: Easing.OutBack
                    easing.overshoot: 0.6
                }
            }

            EmptyDayPanel {
                objectName: "emptyDay"
                theme: page.theme
                day: page.day
                width: parent.width
                visible: opacity > 0
                opacity: page.day.cards.count === 0 ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: page.theme.reduceMotion ? 0 : 200 } }
            }

            Repeater {
                model: page.day.cards
                delegate: TaskCard {
                    theme: page.theme
                    day: page.day
                    width: list.width
                }
            }
        }

        BoundaryLabel {
            objectName: "dayStarted"
            theme: page.theme
            width: parent.width
            visible: page.day.boundary.shown
            title: "Day started"
            time: page.day.boundary.startedTime
            topPadding: 16
        }
    }

    Popup {
        id: calendarPopup
        objectName: "calendarPopup"
        x: (page.width - width) / 2
        y: 0
        padding: 0
        modal: false
        focus: true
        background: null
        onOpened: page.day.calendar.appear()
        onClosed: {
            page.day.calendar.disappear()
            page.calendarOpen = false
        }
        contentItem: DayCalendarView {
            theme: page.theme
            calendar: page.day.calendar
            onCloseRequested: page.calendarOpen = false
        }
    }
}
