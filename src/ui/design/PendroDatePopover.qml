import QtQuick
import Pendro

// One month as a Monday-first grid of days, with month steps, the days of the range
// to pick and a Today button. Keyboard: arrows move the day, Return picks it,
// Escape closes; Tab reaches the month buttons and Today.
FocusScope {
    id: popover
    required property LocalCalendar calendar
    property date date
    property date lower
    property date upper
    readonly property pendroColors tc: Theme.colors
    // The arrows were used: the keyboard's day is marked from then on.
    property bool keyboardUsed: false
    property real radius: 0

    signal picked(date chosenDate)
    signal closeRequested()

    // Back to the chosen date's month, as each time the popover is shown.
    function reset() {
        keyboardUsed = false
        monthModel.open()
    }

    implicitWidth: 300
    implicitHeight: column.implicitHeight + 32
    focus: true
    Accessible.role: Accessible.Dialog
    Accessible.name: monthModel.title

    Component.onCompleted: monthModel.open()

    DatePopoverModel {
        id: monthModel
        calendar: popover.calendar
        date: popover.date
        lower: popover.lower
        upper: popover.upper
        onPicked: chosen => popover.picked(chosen)
    }

    Keys.onPressed: event => {
        const moves = { [Qt.Key_Left]: -1, [Qt.Key_Right]: 1, [Qt.Key_Up]: -7, [Qt.Key_Down]: 7 }
        if (event.key in moves) {
            keyboardUsed = true
            monthModel.moveFocus(moves[event.key])
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            monthModel.pickFocused()
        } else if (event.key === Qt.Key_Escape) {
            popover.closeRequested()
        } else {
            return
        }
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        radius: popover.radius
        color: popover.tc.paper
        border.color: popover.radius > 0 ? popover.tc.hairline : "transparent"
        border.width: popover.radius > 0 ? 1 : 0
    }

    component MonthButton: Item {
        id: button
        required property DatePopoverModel grid
        readonly property pendroColors tc: Theme.colors
        property string iconName
        property int direction
        width: 28
        height: 28
        enabled: direction < 0 ? button.grid.canStepBack : button.grid.canStepForward
        activeFocusOnTab: enabled
        Accessible.role: Accessible.Button
        Accessible.name: direction < 0 ? "Previous month" : "Next month"
        Accessible.onPressAction: button.grid.step(direction)
        Activation.onActivated: button.grid.step(direction)
        Icon {
            anchors.centerIn: parent
            name: button.iconName
            width: 11
            height: 11
            color: button.enabled ? button.tc.inkDim : button.tc.hairline
        }
        Rectangle {
            anchors.fill: parent
            z: -1
            radius: 6
            color: Looks.iconHighlight(Looks.Neutral, button.tc, monthHover.hovered, button.enabled)
            FocusRing { target: button; cornerRadius: 6; gap: 1 }
        }
        TapHandler { onTapped: button.grid.step(button.direction) }
        HoverHandler { id: monthHover; cursorShape: Qt.PointingHandCursor }
    }

    Column {
        id: column
        x: 16
        y: 16
        width: popover.width - 32

        Item {
            width: parent.width
            height: 28 + 12
            MonthButton {
                x: 4
                grid: monthModel
                iconName: "chevron.left"
                direction: -1
            }
            Text {
                x: 4 + 28 + 8
                width: parent.width - 2 * x
                height: 28
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: monthModel.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Typography.font(Typo.RowLabelBold)
                color: popover.tc.ink
            }
            MonthButton {
                x: parent.width - 4 - width
                grid: monthModel
                iconName: "chevron.right"
                direction: 1
            }
        }

        Row {
            Repeater {
                model: ["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"]
                Text {
                    required property string modelData
                    width: column.width / 7
                    height: 24
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font: Typography.font(Typo.MiniLabel)
                    color: popover.tc.inkDim
                }
            }
        }

        Grid {
            objectName: "dayGrid"
            columns: 7
            rowSpacing: 2
            Repeater {
                model: monthModel.cells
                Item {
                    id: cell
                    required property var modelData
                    readonly property bool blank: modelData.blank
                    readonly property bool selected: !blank && modelData.selected
                    readonly property bool inRange: !blank && modelData.inRange
                    width: column.width / 7
                    height: 34
                    Accessible.role: blank ? Accessible.NoRole : Accessible.Button
                    Accessible.name: blank ? "" : popover.calendar.mediumDate(modelData.date)
                    Accessible.selected: selected
                    Accessible.ignored: blank
                    Accessible.onPressAction: if (!blank) monthModel.pickDay(modelData.day)

                    Rectangle {
                        anchors.centerIn: parent
                        width: 30
                        height: 30
                        radius: 15
                        color: Looks.surfaceHighlight(popover.tc, 0.07, cellHover.hovered, cell.inRange)
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 30
                        height: 30
                        radius: 15
                        visible: cell.selected || (popover.keyboardUsed && popover.activeFocus && !cell.blank && cell.modelData.focused)
                        color: cell.selected ? Looks.wash(Looks.Chosen, popover.tc) : "transparent"
                        border.color: popover.tc.accent
                        border.width: popover.keyboardUsed && popover.activeFocus && !cell.blank && cell.modelData.focused ? 1 : 0
                    }
                    Column {
                        anchors.centerIn: parent
                        spacing: 1
                        visible: !cell.blank
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: cell.blank ? "" : cell.modelData.day
                            textFormat: Text.PlainText
                            font: Typography.font(cell.selected ? Typo.CaptionBold : Typo.Caption)
                            color: cell.selected ? popover.tc.ink : cell.inRange ? popover.tc.inkSoft
                                   : Looks.wash(Looks.Disabled, popover.tc)
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 4
                            height: 4
                            radius: 2
                            color: !cell.blank && cell.modelData.today && !cell.selected ? popover.tc.accent : "transparent"
                        }
                    }
                    TapHandler {
                        enabled: cell.inRange
                        onTapped: monthModel.pickDay(cell.modelData.day)
                    }
                    HoverHandler {
                        id: cellHover
                        enabled: cell.inRange
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }
        }

        Item {
            visible: monthModel.showsToday
            width: parent.width
            height: 12 + 28
            Rectangle {
                id: todayButton
                y: 12
                width: todayText.implicitWidth + 24
                height: 28
                radius: 8
                color: popover.tc.chipBg
                activeFocusOnTab: true
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: Looks.surfaceHighlight(popover.tc, 0.06, todayHover.hovered, true)
                }
                FocusRing { cornerRadius: 8; gap: 2 }
                Accessible.role: Accessible.Button
                Accessible.name: "Today"
                Accessible.onPressAction: monthModel.pickToday()
                Activation.onActivated: monthModel.pickToday()
                Text {
                    id: todayText
                    anchors.centerIn: parent
                    text: "Today"
                    textFormat: Text.PlainText
                    font: Typography.font(Typo.ChipLabel)
                    color: popover.tc.inkSoft
                }
                TapHandler { onTapped: monthModel.pickToday() }
                HoverHandler { id: todayHover; cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
