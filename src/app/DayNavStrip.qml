import QtQuick
import QtQuick.Templates as T
import Pendro

// The line above the day's list: step a day back or forward, open the calendar,
// and the task count or, with projects, the project filter.
Item {
    id: strip
    objectName: "dayNavStrip"
    required property ThemeManager theme
    required property DayStripModel strip

    readonly property var tc: theme.colors
    implicitHeight: 28

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        IconHover {
            objectName: "previousDay"
            theme: strip.theme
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
            theme: strip.theme
            padding: 6
            accessibleName: "Choose a day, " + strip.strip.label
            onClicked: calendar.opened ? calendar.close() : calendar.open()
            Text {
                text: strip.strip.label
                font.pixelSize: 13
                font.weight: Font.Medium
                color: strip.tc.ink
            }
            T.Popup {
                id: calendar
                implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                        implicitContentWidth + leftPadding + rightPadding)
                implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                         implicitContentHeight + topPadding + bottomPadding)
                y: dayLabel.height + 6
                padding: 12
                background: CardSurface { theme: strip.theme }
                // The day list's calendar goes here.
                contentItem: Item {
                    objectName: "calendarSlot"
                    implicitWidth: 280
                    implicitHeight: 300
                }
            }
        }
        IconHover {
            objectName: "nextDay"
            theme: strip.theme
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

    Text {
        objectName: "taskCount"
        visible: !strip.strip.showsFilter
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: strip.strip.taskCount
        font.pixelSize: 12
        color: strip.tc.inkSoft
    }

    Row {
        visible: strip.strip.showsFilter
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        IconHover {
            id: filterButton
            objectName: "projectFilter"
            theme: strip.theme
            padding: 4
            accessibleName: "Project filter, " + strip.strip.filterLabel
            onClicked: {
                if (!filterMenu.item)
                    filterMenu.setSource("ProjectFilterMenu.qml", { strip: strip.strip })
                filterMenu.item.popup(filterButton, 0, filterButton.height)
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
                    color: visible ? Tones.forIndex(strip.strip.filterColorIndex).dot : "transparent"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: strip.strip.filterLabel
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, 220)
                    font.pixelSize: 12
                    font.weight: strip.strip.filterKind === "all" ? Font.Normal : Font.Medium
                    color: strip.strip.filterKind === "all" ? strip.tc.inkSoft : strip.tc.ink
                }
            }
            // The menu is made the first time it opens.
            Loader { id: filterMenu }
        }
        IconHover {
            objectName: "clearFilter"
            visible: strip.strip.filterKind !== "all"
            theme: strip.theme
            padding: 3
            accessibleName: "Clear project filter"
            onClicked: strip.strip.setFilter("all")
            Icon { width: 12; height: 12; name: "xmark.circle.fill"; color: strip.tc.inkDim }
        }
    }
}
