import QtQuick
import Pendro

// The month calendar: a click picks a day, Shift-click and a click pick a range,
// and three quick picks; every choice asks to close.
Item {
    id: view
    required property ThemeManager theme
    required property DayCalendar calendar
    readonly property var tc: theme.colors
    signal closeRequested()

    implicitWidth: 300
    implicitHeight: content.implicitHeight + 32

    Connections {
        target: view.calendar
        function onCloseRequested() { view.closeRequested() }
    }

    SoftShadow {
        anchors.fill: parent
        radius: 14
        blur: 20
        offsetY: 8
        strength: view.tc.isDark ? 0.4 : 0.12
    }
    Rectangle { anchors.fill: parent; radius: 14; color: view.tc.paper }

    Column {
        id: content
        x: 16; y: 16
        width: parent.width - 32

        Item {
            width: parent.width
            height: 28 + 12
            Item {
                id: previous
                x: 4; width: 28; height: 28
                enabled: view.calendar.canStepBack
                Accessible.role: Accessible.Button
                Accessible.name: "Previous month"
                activeFocusOnTab: true
                Keys.onReturnPressed: view.calendar.stepMonth(-1)
                Rectangle { anchors.fill: parent; radius: 6; color: Looks.iconHighlight(Looks.Neutral, view.tc, prevArea.containsMouse, previous.enabled) }
                Icon { anchors.centerIn: parent; width: 11; height: 11; name: "chevron.left"; color: view.tc.inkDim; opacity: previous.enabled ? 1 : 0.35 }
                MouseArea { id: prevArea; anchors.fill: parent; hoverEnabled: true; onClicked: view.calendar.stepMonth(-1) }
            }
            Text {
                objectName: "monthTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 6
                text: view.calendar.monthTitle
                font.pixelSize: 13; font.weight: Font.DemiBold
                color: view.tc.ink
            }
            Item {
                id: next
                x: parent.width - 32; width: 28; height: 28
                enabled: !view.calendar.showingCurrentMonth
                Accessible.role: Accessible.Button
                Accessible.name: "Next month"
                activeFocusOnTab: true
                Keys.onReturnPressed: view.calendar.stepMonth(1)
                Rectangle { anchors.fill: parent; radius: 6; color: Looks.iconHighlight(Looks.Neutral, view.tc, nextArea.containsMouse, next.enabled) }
                Icon { anchors.centerIn: parent; width: 11; height: 11; name: "chevron.right"; color: next.enabled ? view.tc.inkDim : view.tc.hairline }
                MouseArea { id: nextArea; anchors.fill: parent; hoverEnabled: true; onClicked: view.calendar.stepMonth(1) }
            }
        }

        Grid {
            columns: 7
            width: parent.width
            Repeater {
                model: view.calendar.weekdays
                Text {
                    required property string modelData
                    width: content.width / 7; height: 24
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    text: modelData
                    font.pixelSize: 10; font.weight: Font.Medium
                    color: view.tc.inkDim
                }
            }
        }

        Grid {
            objectName: "dayGrid"
            columns: 7
            rowSpacing: 2
            width: parent.width
            Repeater {
                model: view.calendar.cells
                Item {
                    id: cell
                    required property var modelData
                    readonly property var c: modelData
                    objectName: c.key ? "day-" + c.key : ""
                    width: content.width / 7
                    height: c.key ? 34 : 32
                    enabled: c.key !== "" && !c.future
                    Accessible.role: Accessible.Button
                    Accessible.name: c.key
                    activeFocusOnTab: c.key !== ""
                    Keys.onReturnPressed: (event) => view.calendar.tapDay(c.key, (event.modifiers & Qt.ShiftModifier) !== 0)
                    Keys.onSpacePressed: (event) => view.calendar.tapDay(c.key, (event.modifiers & Qt.ShiftModifier) !== 0)

                    Rectangle {
                        visible: cell.c.inRange
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width; height: 30
                        color: Qt.rgba(view.tc.accent.r, view.tc.accent.g, view.tc.accent.b, 0.1)
                    }
                    Rectangle {
                        visible: cell.c.highlighted
                        anchors.centerIn: parent
                        width: 30; height: 30; radius: 15
                        color: Qt.rgba(view.tc.accent.r, view.tc.accent.g, view.tc.accent.b, view.tc.isDark ? 0.25 : 0.15)
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 30; height: 30; radius: 15
                        color: Looks.surfaceHighlight(view.tc, 0.07, area.containsMouse, cell.enabled)
                    }
                    Column {
                        visible: cell.c.key !== ""
                        anchors.centerIn: parent
                        spacing: 1
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: cell.c.day ?? ""
                            font.pixelSize: 12
                            font.weight: cell.c.highlighted ? Font.DemiBold : Font.Normal
                            color: cell.c.future ? Qt.rgba(view.tc.inkDim.r, view.tc.inkDim.g, view.tc.inkDim.b, 0.4)
                                                 : cell.c.highlighted ? view.tc.ink : view.tc.inkSoft
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            readonly property bool todayDot: !cell.c.highlighted && cell.c.today
                            width: todayDot ? 4 : 3; height: width; radius: width / 2
                            color: cell.c.highlighted ? "transparent" : todayDot ? view.tc.accent
                                 : cell.c.hasEntries ? view.tc.inkDim : "transparent"
                        }
                    }
                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: (mouse) => view.calendar.tapDay(cell.c.key, (mouse.modifiers & Qt.ShiftModifier) !== 0)
                    }
                }
            }
        }

        Item { width: 1; height: 12 }

        Row {
            width: parent.width
            spacing: 6
            Text {
                visible: view.calendar.picking
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - cancelChip.width - 6
                text: "Click end date to complete range"
                elide: Text.ElideRight
                font.pixelSize: 11
                color: view.tc.inkDim
            }
            Repeater {
                model: view.calendar.picking
                       ? ["Cancel"] : ["Today", "Yesterday", "This week"]
                Rectangle {
                    id: chip
                    required property string modelData
                    objectName: "pick-" + modelData
                    function act() {
                        switch (modelData) {
                        case "Cancel": view.calendar.cancelRange(); break
                        case "Today": view.calendar.pickToday(); break
                        case "Yesterday": view.calendar.pickYesterday(); break
                        case "This week": view.calendar.pickThisWeek(); break
                        }
                    }
                    width: chipText.implicitWidth + 20; height: chipText.implicitHeight + 10; radius: 8
                    color: view.tc.chipBg
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData
                    activeFocusOnTab: true
                    Keys.onReturnPressed: act()
                    Keys.onSpacePressed: act()
                    Rectangle { anchors.fill: parent; radius: 8; color: Looks.surfaceHighlight(view.tc, 0.06, chipArea.containsMouse, true) }
                    Text { id: chipText; anchors.centerIn: parent; text: chip.modelData; font.pixelSize: 11; font.weight: Font.Medium; color: view.tc.inkSoft }
                    MouseArea { id: chipArea; anchors.fill: parent; hoverEnabled: true; onClicked: chip.act() }
                }
            }
        }
    }
    Item { id: cancelChip; width: 60 }
}
