import QtQuick
import Pendro

// One task of the viewed day: its time (live while it runs), its switch history,
// its chain of linked tasks and its actions. What the card keeps open lives in the
// model and the day view, so a card made again when it comes into sight finds it.
Item {
    id: taskCard
    required property DayView day
    required property int index
    required property string taskId
    required property string title
    required property bool running
    // False while the task is not yet on disk (saves fail): it is not shown as running.
    required property bool saved
    required property string duration
    required property int entryCount
    required property bool hasHistory
    required property string tagId
    required property string tagName
    required property var tagColor
    required property bool hasTag
    required property bool activityOpen
    required property bool logOpen
    // The open sections' rows, kept current by the model; null while closed.
    required property SwitchHistoryModel switchRows
    required property RowsModel chain
    readonly property pendroColors tc: Theme.colors
    readonly property bool hovered: hover.hovered

    // The delete button asks; the page holds the one confirmation.
    signal deleteRequested()

    // Set while the card waits to be reused for another task: taking up that
    // task's state is no change to animate.
    property bool pooled: false
    // A culled card in the pool is still on the page: Tab must not reach it.
    enabled: !pooled
    // The cards the list keeps made past the edges of its sight (its cache, its
    // pool) stay out of the scene, which the software renderer walks every frame.
    // Those within a spacing and the focus margin of an edge stay in: Tab reaches
    // the next card from the last one's footer, brought into sight with that margin.
    readonly property ListView sightList: ListView.view
    readonly property real sightReach: sightList ? sightList.spacing + TabNavigation.sightMargin : 0
    visible: !pooled && (!sightList || (y + height > sightList.contentY - sightReach
                                        && y < sightList.contentY + sightList.height + sightReach))
    ListView.onPooled: pooled = true
    ListView.onReused: {
        opacity = 1
        scale = 1
        pooled = false
    }

    // 0 at rest, 1 under the pointer: eases over 0.16 s.
    property real hoverAmount: hovered ? 1 : 0
    Behavior on hoverAmount {
        enabled: !Theme.reduceMotion && !taskCard.pooled
        NumberAnimation { duration: Looks.quickEaseDuration; easing.type: Easing.OutQuad }
    }
    // 0 for a task at rest, 1 for the running one: follows the card spring.
    property real runningAmount: running ? 1 : 0
    Behavior on runningAmount {
        enabled: !Theme.reduceMotion && !taskCard.pooled
        SpringAnimation { spring: CardSpring.spring; damping: CardSpring.damping; epsilon: 0.002 }
    }
    readonly property real shownRunning: Math.max(0, Math.min(1, runningAmount))

    objectName: "card-" + taskId
    implicitHeight: body.implicitHeight
    transform: [
        Translate { y: -2 * taskCard.hoverAmount },
        Scale {
            origin.x: taskCard.width / 2
            origin.y: taskCard.height / 2
            xScale: 1 + 0.006 * taskCard.hoverAmount
            yScale: xScale
        }
    ]

    function setEditing(logId, open) { day.setReasonEditing(logId, open) }
    function setDraft(logId, text) { day.setReasonDraft(logId, text) }

    HoverHandler { id: hover }

    // Leaving the list: the card stays in its place while it fades out and shrinks
    // to 96 % about its top, then the list closes the gap.
    transformOrigin: Item.Top
    ListView.onRemove: if (!Theme.reduceMotion) leaving.start()
    SequentialAnimation {
        id: leaving
        PropertyAction { target: taskCard; property: "ListView.delayRemove"; value: true }
        ParallelAnimation {
            NumberAnimation { target: taskCard; property: "opacity"; to: 0; duration: Looks.cardSpringDuration; easing.type: Easing.OutCubic }
            NumberAnimation { target: taskCard; property: "scale"; to: 0.96; duration: Looks.cardSpringDuration; easing.type: Easing.OutCubic }
        }
        PropertyAction { target: taskCard; property: "ListView.delayRemove"; value: false }
    }

    // The card's surface: it chooses how to draw a running or hovered card.
    CardSurface {
        anchors.fill: parent
        stroke: taskCard.tc.hairline
        running: taskCard.shownRunning
        hovered: taskCard.hoverAmount
        sheen: true
    }
    // The running card's accent bar and ring, made only for it.
    Loader {
        anchors.fill: parent
        active: taskCard.shownRunning > 0
        opacity: taskCard.shownRunning
        sourceComponent: Item {
            Rectangle {
                x: 6; y: 12; width: 4; height: parent.height - 24; radius: 2
                color: taskCard.tc.accent
            }
            RunningRing {
                anchors.fill: parent
                radius: 14
            }
        }
    }

    Column {
        id: body
        width: parent.width

        // Header: a tap resumes a task that does not run.
        Item {
            id: header
            objectName: "cardHeader"
            width: parent.width
            implicitHeight: headerColumn.implicitHeight + 28
            Accessible.role: Accessible.Button
            Accessible.name: taskCard.running ? taskCard.title : "Resume " + taskCard.title
            activeFocusOnTab: !taskCard.running
            Activation.onActivated: taskCard.day.resume(taskCard.taskId)
            HoverHandler { id: headerHover }
            HoverCursor {
                hovered: headerHover.hovered
                enabled: !taskCard.running
            }
            TapHandler {
                enabled: !taskCard.running
                onTapped: taskCard.day.resume(taskCard.taskId)
            }
            // inside the card's edge, round its top corners
            FocusRing { cornerRadius: 14; gap: -3 }
            Column {
                id: headerColumn
                x: 16; y: 14
                width: parent.width - 32 - (taskCard.running ? 32 : 0)
                spacing: taskCard.running ? 6 : 3
                Row {
                    spacing: 8
                    // The running time rolls its digits; a resting total is plain text.
                    // One item holds either, so the time is read in one place.
                    Item {
                        objectName: "duration"
                        readonly property string text: taskCard.duration
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: durationView.implicitWidth
                        implicitHeight: durationView.implicitHeight
                        Loader {
                            id: durationView
                            sourceComponent: taskCard.running ? liveDuration : restingDuration
                        }
                    }
                    Component {
                        id: liveDuration
                        RollingText {
                            text: taskCard.duration
                            font: Typography.font(Typo.RunningTime)
                            color: taskCard.tc.accent
                        }
                    }
                    Component {
                        id: restingDuration
                        TypoText {
                            text: taskCard.duration
                            typo: Typo.Figure
                            color: taskCard.tc.inkDim
                        }
                    }
                    TypoText {
                        objectName: "notSaved"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !taskCard.saved
                        text: "NOT SAVED YET"
                        typo: Typo.CardBadge
                    }
                    Loader {
                        anchors.verticalCenter: parent.verticalCenter
                        active: taskCard.running
                        visible: active // an emptied Loader keeps its size
                        opacity: taskCard.shownRunning
                        sourceComponent: Rectangle {
                            id: runningBadge
                            readonly property buttonLook look: Looks.runningBadge(taskCard.tc)
                            width: badge.implicitWidth + 16; height: badge.implicitHeight + 6; radius: height / 2
                            color: look.background
                            border.color: look.stroke
                            border.width: look.strokeWidth
                            TypoText {
                                id: badge
                                anchors.centerIn: parent
                                text: "RUNNING"
                                typo: Typo.CardBadge
                                color: runningBadge.look.foreground
                            }
                        }
                    }
                }
                TypoText {
                    objectName: "title"
                    width: parent.width
                    text: taskCard.title
                    horizontalAlignment: Text.AlignLeft // a title written right to left runs so from the card's start
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    typo: taskCard.running ? Typo.RunningTaskTitle : Typo.Title
                }
            }
            Loader {
                active: taskCard.running
                opacity: taskCard.shownRunning
                anchors.right: parent.right
                anchors.rightMargin: 22
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: PulseDot {
                    objectName: "pulseDot"
                    dotSize: 10
                }
            }
        }

        // The switch history: one row per entry of the viewed day, made when opened.
        // A Loader keeps the size of what it held after it lets go of it (a card
        // reused for a closed task would keep the open history's room), so the
        // sections' heights follow what they hold.
        Loader {
            width: parent.width
            height: item ? item.implicitHeight : 0
            active: taskCard.activityOpen && taskCard.entryCount > 0
            sourceComponent: Rectangle {
                objectName: "history"
                implicitHeight: historyColumn.implicitHeight + 32
                color: Looks.cardWash(taskCard.tc)
                Rectangle { width: parent.width; height: 1; color: taskCard.tc.divider }
                Column {
                    id: historyColumn
                    x: 16; y: 16
                    width: parent.width - 32
                    Repeater {
                        model: taskCard.switchRows
                        delegate: SwitchRow {
                            card: taskCard
                            width: historyColumn.width
                        }
                    }
                }
            }
        }

        // The chain of linked tasks, made when opened.
        Loader {
            width: parent.width
            height: item ? item.implicitHeight : 0
            active: taskCard.logOpen && taskCard.hasHistory
            sourceComponent: Rectangle {
                objectName: "chain"
                implicitHeight: 24 + chainRow.implicitHeight
                color: Looks.cardWash(taskCard.tc)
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
                                id: chainChip
                                required property string day
                                required property string total
                                required property string switches
                                required property bool current
                                readonly property buttonLook look: Looks.chainChip(taskCard.tc, current)
                                width: 150; height: chip.implicitHeight + 28; radius: 12
                                color: look.background
                                border.color: look.stroke
                                border.width: look.strokeWidth
                                Column {
                                    id: chip
                                    x: 16; y: 14
                                    spacing: 6
                                    TypoText { text: chainChip.day; typo: Typo.CardTitle }
                                    TypoText { text: chainChip.total; typo: Typo.Body }
                                    TypoText { text: chainChip.switches; typo: Typo.Caption; color: taskCard.tc.inkDim }
                                }
                            }
                        }
                    }
                }
            }
        }

        // Footer actions: as tall as the taller row (a task with no time yet has no
        // history toggle on the left).
        Item {
            width: parent.width
            implicitHeight: Math.max(footer.implicitHeight, actions.implicitHeight) + 20
            Rectangle { width: parent.width; height: 1; color: taskCard.tc.divider }
            Row {
                id: footer
                x: 12; y: 10
                spacing: 8
                FooterAction {
                    objectName: "activityToggle"
                    visible: taskCard.entryCount > 0
                    iconName: taskCard.activityOpen ? "chevron.down" : "chevron.up"
                    text: taskCard.entryCount
                    Accessible.name: taskCard.day.activityLabel(taskCard.entryCount, taskCard.activityOpen)
                    onClicked: taskCard.day.cards.setActivityOpen(taskCard.taskId, !taskCard.activityOpen)
                }
                // made only for a task with a chain
                Loader {
                    active: taskCard.hasHistory
                    visible: active
                    sourceComponent: FooterAction {
                        objectName: "logToggle"
                        iconName: taskCard.logOpen ? "chevron.down" : "chevron.up"
                        text: "Log"
                        Accessible.name: "Log"
                        onClicked: taskCard.day.cards.setLogOpen(taskCard.taskId, !taskCard.logOpen)
                    }
                }
            }
            Row {
                id: actions
                anchors.right: parent.right
                anchors.rightMargin: 12
                y: 10
                spacing: 8
                FooterAction {
                    visible: taskCard.day.viewingToday
                    iconName: taskCard.running ? "stop.fill" : "play.fill"
                    text: taskCard.running ? "Done" : "Start"
                    Accessible.name: text
                    onClicked: taskCard.running ? taskCard.day.complete(taskCard.taskId) : taskCard.day.resume(taskCard.taskId)
                }
                // made only while there are projects to choose from
                Loader {
                    active: taskCard.day.projects.length > 0
                    visible: active
                    sourceComponent: ProjectMenu {
                        card: taskCard
                    }
                }
                FooterAction {
                    objectName: "deleteTask"
                    iconName: "trash"
                    Accessible.name: "Delete task"
                    onClicked: taskCard.deleteRequested()
                }
            }
        }
    }
}
