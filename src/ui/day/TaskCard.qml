import QtQuick
import QtQuick.Controls
import Pendro

// One task of the viewed day: its time (live while it runs), its switch history,
// its chain of linked tasks and its actions. The state here (open sections, reason
// drafts) lives as long as the card's task stays in the list.
Item {
    id: taskCard
    required property ThemeManager theme
    required property DayView day
    required property int index
    required property string taskId
    required property string title
    required property bool running
    required property string duration
    required property int entryCount
    required property bool hasHistory
    required property string tagId
    required property string tagName
    required property var tagColor
    required property bool hasTag
    readonly property var tc: theme.colors
    readonly property bool dark: tc.isDark

    property bool activityOpen: false
    property bool logOpen: false
    property bool hovered: hover.hovered
    // Reason editors by switch record id: open flags and what was typed so far.
    property var editing: ({})
    property var drafts: ({})

    readonly property var rows: (day.revision, day.beat, activityOpen && entryCount > 0) ? day.switchRows(taskId) : []
    readonly property var chain: (day.revision, logOpen && hasHistory) ? day.activityLog(taskId) : []

    objectName: "card-" + taskId
    implicitHeight: body.implicitHeight
    transform: [
        Translate { y: taskCard.hovered ? -2 : 0; Behavior on y { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } } },
        Scale { origin.x: taskCard.width / 2; origin.y: taskCard.height / 2; xScale: taskCard.hovered ? 1.006 : 1; yScale: xScale
                Behavior on xScale { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } } }
    ]

    function alpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    function setEditing(logId, open) { const e = Object.assign({}, editing); e[logId] = open; editing = e }
    function setDraft(logId, text) { const d = Object.assign({}, drafts); d[logId] = text; drafts = d }

    HoverHandler { id: hover }

    CardSurface {
        anchors.fill: parent
        theme: taskCard.theme
        stroke: taskCard.running ? taskCard.alpha(taskCard.tc.accent, 0.6) : taskCard.hovered ? taskCard.alpha(taskCard.tc.accent, 0.22) : taskCard.tc.hairline
        Rectangle {
            anchors.fill: parent
            radius: 14
            opacity: taskCard.running ? 1 : 0
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: taskCard.alpha(taskCard.tc.accent, taskCard.dark ? 0.22 : 0.14) }
                GradientStop { position: 1; color: taskCard.alpha(taskCard.tc.accent, taskCard.dark ? 0.05 : 0.03) }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: taskCard.dark ? "#05ffffff" : "#05000000"
            opacity: taskCard.hovered ? 1 : 0
        }
    }
    Rectangle { // the accent bar of the running card
        visible: taskCard.running
        x: 6; y: 12; width: 4; height: taskCard.height - 24; radius: 2
        color: taskCard.tc.accent
    }
    RunningRing {
        anchors.fill: parent
        visible: taskCard.running
        theme: taskCard.theme
        radius: 14
    }

    Column {
        id: body
        width: parent.width

        // Header: a tap resumes a task that does not run.
        Item {
            id: header
            width: parent.width
            implicitHeight: headerColumn.implicitHeight + 28
            Accessible.role: Accessible.Button
            Accessible.name: taskCard.running ? taskCard.title : "Resume " + taskCard.title
            activeFocusOnTab: !taskCard.running
            Keys.onReturnPressed: taskCard.day.resume(taskCard.taskId)
            Keys.onSpacePressed: taskCard.day.resume(taskCard.taskId)
            MouseArea {
                anchors.fill: parent
                enabled: !taskCard.running
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: taskCard.day.resume(taskCard.taskId)
            }
            Column {
                id: headerColumn
                x: 16; y: 14
                width: parent.width - 32 - (taskCard.running ? 32 : 0)
                spacing: taskCard.running ? 6 : 3
                Row {
                    spacing: 8
                    Text {
                        objectName: "duration"
                        anchors.verticalCenter: parent.verticalCenter
                        text: taskCard.duration
                        textFormat: Text.PlainText
                        font.family: "JetBrains Mono"
                        font.pixelSize: taskCard.running ? 20 : 12
                        font.weight: taskCard.running ? Font.DemiBold : Font.Normal
                        color: taskCard.running ? taskCard.tc.accent : taskCard.tc.inkDim
                    }
                    Rectangle {
                        visible: taskCard.running
                        anchors.verticalCenter: parent.verticalCenter
                        width: badge.implicitWidth + 16; height: badge.implicitHeight + 6; radius: height / 2
                        color: taskCard.alpha(taskCard.tc.accent, taskCard.dark ? 0.18 : 0.12)
                        border.color: taskCard.alpha(taskCard.tc.accent, 0.35)
                        border.width: 0.5
                        Text {
                            id: badge
                            anchors.centerIn: parent
                            text: "RUNNING"
                            font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.2
                            color: taskCard.tc.accent
                        }
                    }
                }
                Text {
                    width: parent.width
                    text: taskCard.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: taskCard.running ? 17 : 15
                    font.weight: taskCard.running ? Font.Bold : Font.DemiBold
                    color: taskCard.tc.ink
                }
            }
            PulseDot {
                visible: taskCard.running
                theme: taskCard.theme
                scale: 1.6
                anchors.right: parent.right
                anchors.rightMargin: 22
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        // The switch history: one row per entry of the viewed day.
        Rectangle {
            objectName: "history"
            visible: taskCard.activityOpen && taskCard.entryCount > 0
            width: parent.width
            implicitHeight: visible ? historyColumn.implicitHeight + 32 : 0
            color: taskCard.dark ? "#05ffffff" : "#05000000"
            Rectangle { width: parent.width; height: 1; color: taskCard.tc.divider }
            Column {
                id: historyColumn
                x: 16; y: 16
                width: parent.width - 32
                Repeater {
                    model: taskCard.rows
                    delegate: SwitchRow {
                        theme: taskCard.theme
                        card: taskCard
                        width: historyColumn.width
                    }
                }
            }
        }

        // The chain of linked tasks.
        Rectangle {
            visible: taskCard.logOpen && taskCard.hasHistory
            width: parent.width
            implicitHeight: visible ? 24 + chainRow.implicitHeight : 0
            color: taskCard.dark ? "#05ffffff" : "#05000000"
            clip: true
            Rectangle { width: parent.width; height: 1; color: taskCard.tc.divider }
            Flickable {
                anchors.fill: parent
                contentWidth: chainRow.implicitWidth + 32
                flickableDirection: Flickable.HorizontalFlick
                Row {
                    id: chainRow
                    x: 16; y: 12
                    spacing: 10
                    Repeater {
                        model: taskCard.chain
                        Rectangle {
                            required property var modelData
                            width: 150; height: chip.implicitHeight + 28; radius: 12
                            color: modelData.current ? taskCard.alpha(taskCard.tc.accent, 0.08) : taskCard.tc.chipBg
                            border.color: modelData.current ? taskCard.tc.accent : taskCard.tc.hairline
                            Column {
                                id: chip
                                x: 16; y: 14
                                spacing: 6
                                Text { text: modelData.day; textFormat: Text.PlainText; font.pixelSize: 16; font.weight: Font.DemiBold; color: taskCard.tc.ink }
                                Text { text: modelData.total; textFormat: Text.PlainText; font.pixelSize: 14; color: taskCard.tc.ink }
                                Text { text: modelData.switches; textFormat: Text.PlainText; font.pixelSize: 12; color: taskCard.tc.inkDim }
                            }
                        }
                    }
                }
            }
        }

        // Footer actions.
        Item {
            width: parent.width
            implicitHeight: footer.implicitHeight + 20
            Rectangle { width: parent.width; height: 1; color: taskCard.tc.divider }
            Row {
                id: footer
                x: 12; y: 10
                width: parent.width - 24
                spacing: 8
                FooterAction {
                    objectName: "activityToggle"
                    visible: taskCard.entryCount > 0
                    theme: taskCard.theme
                    iconName: taskCard.activityOpen ? "chevron.down" : "chevron.up"
                    text: taskCard.entryCount
                    Accessible.name: taskCard.day.activityLabel(taskCard.entryCount, taskCard.activityOpen)
                    onClicked: taskCard.activityOpen = !taskCard.activityOpen
                }
                FooterAction {
                    visible: taskCard.hasHistory
                    theme: taskCard.theme
                    iconName: taskCard.logOpen ? "chevron.down" : "chevron.up"
                    text: "Log"
                    Accessible.name: "Log"
                    onClicked: taskCard.logOpen = !taskCard.logOpen
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 12
                y: 10
                spacing: 8
                FooterAction {
                    visible: taskCard.day.viewingToday
                    theme: taskCard.theme
                    iconName: taskCard.running ? "stop.fill" : "play.fill"
                    text: taskCard.running ? "Done" : "Start"
                    Accessible.name: text
                    onClicked: taskCard.running ? taskCard.day.complete(taskCard.taskId) : taskCard.day.resume(taskCard.taskId)
                }
                ProjectMenu {
                    visible: taskCard.day.projects.length > 0
                    theme: taskCard.theme
                    card: taskCard
                }
                FooterAction {
                    theme: taskCard.theme
                    iconName: "trash"
                    Accessible.name: "Delete task"
                    onClicked: confirm.open()
                }
            }
        }
    }

    Dialog {
        id: confirm
        title: "Delete task?"
        modal: true
        anchors.centerIn: parent
        Label { text: taskCard.day.deleteMessage(taskCard.title); textFormat: Text.PlainText; elide: Text.ElideRight; width: 320 }
        footer: DialogButtonBox {
            Button { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole; Accessible.name: "Cancel" }
            Button { text: "Delete"; DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole; Accessible.name: "Delete"
                     onClicked: { confirm.close(); taskCard.day.remove(taskCard.taskId) } }
        }
    }
}
