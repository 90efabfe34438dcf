import QtQuick
import Pendro

// The month calendar: a click picks a day, Shift-click and a click pick a range,
// and three quick picks; every choice asks to close. Keyboard: the focus starts on
// the viewed day, the arrows move it by day and week, Return or Space picks (with
// Shift, starts a range), Tab reaches the month buttons and the picks.
FocusScope {
    id: view
    required property DayCalendar calendar
    readonly property pendroColors tc: Theme.colors
    signal closeRequested()

    // The keyboard's first place: the viewed day.
    function focusStart() { focusCell(calendar.startCell()) }
    function focusCell(index) {
        const cell = index >= 0 ? days.itemAt(index) : null
        if (cell)
            cell.forceActiveFocus(Qt.TabFocusReason)
    }

    implicitWidth: 300
    implicitHeight: content.implicitHeight + 32
    Accessible.role: Accessible.Dialog
    // The arrows before any day has the focus (opened with the mouse) start on the viewed day.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Left || event.key === Qt.Key_Right || event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            view.focusStart()
            event.accepted = true
        }
    }
    Accessible.name: view.calendar.monthTitle

    Connections {
        target: view.calendar
        function onCloseRequested() { view.closeRequested() }
    }

    SoftShadow {
        anchors.fill: parent
        radius: 14
        far.blur: 20
        far.offsetY: 8
        far.strength: view.tc.isDark ? 0.4 : 0.12
    }
    Rectangle { anchors.fill: parent; radius: 14; color: view.tc.paper }

    component MonthButton: Item {
        id: button
        required property DayCalendar calendar
        readonly property pendroColors tc: Theme.colors
        required property string iconName
        required property int step
        required property color iconColor
        width: 28; height: 28
        Accessible.role: Accessible.Button
        Accessible.onPressAction: calendar.stepMonth(step)
        activeFocusOnTab: enabled
        Activation.onActivated: calendar.stepMonth(step)
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Looks.iconHighlight(Looks.Neutral, button.tc, area.containsMouse, button.enabled)
            FocusRing { target: button; cornerRadius: 6; gap: 1 }
        }
        Icon { anchors.centerIn: parent; width: 11; height: 11; name: button.iconName; color: button.iconColor }
        MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: button.calendar.stepMonth(button.step) }
        HoverCursor { hovered: area.containsMouse; enabled: button.enabled }
    }

    Column {
        id: content
        x: 16; y: 16
        width: parent.width - 32

        Item {
            width: parent.width
            height: 28 + 12
            MonthButton {
                objectName: "previousMonth"
                calendar: view.calendar
                x: 4
                enabled: view.calendar.canStepBack
                iconName: "chevron.left"
                step: -1
                iconColor: enabled ? view.tc.inkDim : Looks.wash(Looks.Disabled, view.tc)
                Accessible.name: "Previous month"
            }
            TypoText {
                objectName: "monthTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 6
                text: view.calendar.monthTitle
                typo: Typo.RowLabelBold
            }
            MonthButton {
                objectName: "nextMonth"
                calendar: view.calendar
                x: parent.width - 32
                enabled: !view.calendar.showingCurrentMonth
                iconName: "chevron.right"
                step: 1
                iconColor: enabled ? view.tc.inkDim : view.tc.hairline
                Accessible.name: "Next month"
            }
        }

        Grid {
            columns: 7
            width: parent.width
            Repeater {
                model: view.calendar.weekdays
                TypoText {
                    required property string modelData
                    width: content.width / 7; height: 24
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    text: modelData
                    typo: Typo.MiniLabel
                }
            }
        }

        Grid {
            objectName: "dayGrid"
            columns: 7
            rowSpacing: 2
            width: parent.width
            Repeater {
                id: days
                model: view.calendar.cells
                Item {
                    id: cell
                    required property var modelData
                    required property int index
                    readonly property var c: modelData
                    function pick(modifiers) { view.calendar.tapDay(c.key, (modifiers & Qt.ShiftModifier) !== 0) }
                    objectName: c.key ? "day-" + c.key : ""
                    width: content.width / 7
                    height: c.key ? 34 : 32
                    enabled: c.key !== "" && !c.future
                    Accessible.role: Accessible.Button
                    Accessible.name: c.key
                    Accessible.onPressAction: cell.pick(Qt.NoModifier)
                    activeFocusOnTab: enabled
                    Keys.onPressed: (event) => {
                        switch (event.key) {
                        case Qt.Key_Return: case Qt.Key_Enter: case Qt.Key_Space: cell.pick(event.modifiers); break
                        case Qt.Key_Left: view.focusCell(view.calendar.stepCell(cell.index, -1)); break
                        case Qt.Key_Right: view.focusCell(view.calendar.stepCell(cell.index, 1)); break
                        case Qt.Key_Up: view.focusCell(view.calendar.stepCell(cell.index, -7)); break
                        case Qt.Key_Down: view.focusCell(view.calendar.stepCell(cell.index, 7)); break
                        default: return
                        }
                        event.accepted = true
                    }

                    Rectangle {
                        visible: cell.c.inRange
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width; height: 30
                        color: Looks.wash(Looks.Highlight, view.tc)
                    }
                    Rectangle {
                        visible: cell.c.highlighted
                        anchors.centerIn: parent
                        width: 30; height: 30; radius: 15
                        color: Looks.wash(Looks.Chosen, view.tc)
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 30; height: 30; radius: 15
                        color: Looks.surfaceHighlight(view.tc, 0.07, area.containsMouse, cell.enabled)
                        FocusRing { target: cell; cornerRadius: 15; gap: 1 }
                    }
                    Column {
                        visible: cell.c.key !== ""
                        anchors.centerIn: parent
                        spacing: 1
                        TypoText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: cell.c.day ?? ""
                            typo: cell.c.highlighted ? Typo.CaptionBold : Typo.Caption
                            color: cell.c.future ? Looks.wash(Looks.Disabled, view.tc)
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
                        onClicked: (mouse) => cell.pick(mouse.modifiers)
                    }
                    HoverCursor { hovered: area.containsMouse; enabled: cell.enabled }
                }
            }
        }

        Item { width: 1; height: 12 }

        Row {
            width: parent.width
            spacing: 6
            TypoText {
                objectName: "rangeHint"
                visible: view.calendar.picking
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - cancelChipWidth.width - 6
                text: "Click end date to complete range"
                typo: Typo.Footnote
            }
            Repeater {
                model: view.calendar.quickPicks
                Rectangle {
                    id: chip
                    required property var modelData
                    objectName: "pick-" + modelData.label
                    function act() {
                        // the cancel chip goes with the range: the keyboard goes back to the days
                        if (modelData.id === "cancel" && chip.activeFocus)
                            view.focusStart()
                        view.calendar.pickQuick(modelData.id)
                    }
                    width: chipText.implicitWidth + 20; height: chipText.implicitHeight + 10; radius: 8
                    color: view.tc.chipBg
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Accessible.onPressAction: chip.act()
                    activeFocusOnTab: true
                    Activation.onActivated: act()
                    Rectangle { anchors.fill: parent; radius: 8; color: Looks.surfaceHighlight(view.tc, 0.06, chipArea.containsMouse, true) }
                    TypoText { id: chipText; anchors.centerIn: parent; text: chip.modelData.label; typo: Typo.ChipLabel }
                    MouseArea { id: chipArea; anchors.fill: parent; hoverEnabled: true; onClicked: chip.act() }
                    HoverCursor { hovered: chipArea.containsMouse }
                    FocusRing { cornerRadius: 8; gap: 2 }
                }
            }
        }
    }
    // The "Cancel" chip's width, which the range hint leaves free beside it.
    Item { id: cancelChipWidth; width: 60 }
}
