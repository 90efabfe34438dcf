import QtQuick
import Pendro

// The line above the day's list: step a day back or forward, open the calendar,
// and the task count or, with projects, the project filter.
Item {
    id: strip
    objectName: "dayNavStrip"
    required property DayStripModel strip
    // The day view's calendar; without it the day label opens nothing.
    property DayCalendar calendar: null

    readonly property pendroColors tc: Theme.colors
    implicitHeight: 28

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        IconHover {
            objectName: "previousDay"
            padding: 2
            accessibleName: "Previous day"
            onClicked: strip.strip.previousDay()
            Item {
                width: 20
                height: 20
                Icon { anchors.centerIn: parent; width: 11; height: 11; name: "chevron.left"; color: strip.tc.inkDim }
            }
        }
        IconHover {
            id: dayLabel
            objectName: "dayLabel"
            padding: 6
            enabled: strip.calendar !== null
            accessibleName: "Choose a day, " + strip.strip.label
            onClicked: {
                if (calendarPopover.opened) {
                    calendarPopover.close()
                } else {
                    // From the keyboard (the label has the focus) the days take it on.
                    calendarPopover.fromKeyboard = dayLabel.activeFocus
                    calendarPopover.open()
                }
            }
            TypoText {
                objectName: "dayLabelText"
                text: strip.strip.label
                typo: Typo.RowLabel
            }
            // Below the label, from its leading edge, its arrow pointing up at it. A
            // choice in the calendar, Escape or a click elsewhere closes it; the
            // keyboard goes on from the label.
            DropdownPopup {
                id: calendarPopover
                objectName: "calendarPopover"
                property bool fromKeyboard: false
                parent: dayLabel
                y: dayLabel.height + 8
                onOpened: if (fromKeyboard && calendarView.item) calendarView.item.focusStart()
                background: Item {
                    Rectangle {
                        objectName: "calendarArrow"
                        x: Math.round(dayLabel.width / 2 - width / 2)
                        y: -height / 2
                        width: 12
                        height: 12
                        rotation: 45
                        color: strip.tc.paper
                    }
                }
                // Made while open only: the month's cells are a few hundred items. The
                // calendar follows the viewed day while it is shown.
                contentItem: Loader {
                    id: calendarView
                    active: calendarPopover.visible && strip.calendar !== null
                    focus: true
                    sourceComponent: DayCalendarView {
                        focus: true
                        calendar: strip.calendar
                        Component.onCompleted: calendar.appear()
                        Component.onDestruction: if (calendar) calendar.disappear()
                        onCloseRequested: calendarPopover.close()
                    }
                }
            }
        }
        IconHover {
            objectName: "nextDay"
            padding: 2
            enabled: strip.strip.nextDayEnabled
            accessibleName: "Next day"
            onClicked: strip.strip.nextDay()
            Item {
                width: 20
                height: 20
                Icon {
                    anchors.centerIn: parent
                    width: 11
                    height: 11
                    name: "chevron.right"
                    color: strip.strip.nextDayEnabled ? strip.tc.inkDim : strip.tc.hairline
                }
            }
        }
    }

    TypoText {
        objectName: "taskCount"
        visible: !strip.strip.showsFilter
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: strip.strip.taskCount
        typo: Typo.Caption
    }

    Row {
        visible: strip.strip.showsFilter
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        IconHover {
            id: filterButton
            objectName: "projectFilter"
            padding: 4
            accessibleName: "Project filter, " + strip.strip.filterLabel
            onClicked: {
                filterMenu.active = true
                filterMenu.item.openBelow(filterButton)
            }
            Row {
                spacing: 5
                Icon {
                    visible: strip.strip.filterKind !== "tag"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11; height: 11
                    name: strip.strip.filterKind === "unassigned" ? "tray" : "line.3.horizontal.decrease"
                    color: strip.strip.filterKind === "all" ? strip.tc.inkSoft : strip.tc.ink
                }
                Rectangle {
                    visible: strip.strip.filterColorIndex >= 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6; height: 6; radius: 3
                    color: visible ? Tones.mark(strip.strip.filterColorIndex, strip.tc) : "transparent"
                }
                TypoText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: strip.strip.filterLabel
                    width: Math.min(implicitWidth, 220)
                    typo: strip.strip.filterKind === "all" ? Typo.Caption : Typo.CaptionMedium
                    color: strip.strip.filterKind === "all" ? strip.tc.inkSoft : strip.tc.ink
                }
            }
            // The menu is made the first time it opens.
            Loader {
                id: filterMenu
                active: false
                sourceComponent: ProjectFilterMenu {
                    dayStrip: strip.strip
                }
            }
        }
        IconHover {
            objectName: "clearFilter"
            visible: strip.strip.filterKind !== "all"
            padding: 3
            accessibleName: "Clear project filter"
            onClicked: strip.strip.setFilter("all")
            Icon { width: 12; height: 12; name: "xmark.circle.fill"; color: strip.tc.inkDim }
        }
    }
}
