import QtQuick
import Pendro

// A row of equal-width segments, one selected, with a paper pill that slides to
// the segment chosen. The caller owns the value: it binds `selection` and takes
// `chosen` to change it. The arrows choose the neighbour.
Item {
    id: control
    // Each option: { label, icon (optional symbol name), value }.
    required property var options
    property var selection
    readonly property pendroColors tc: Theme.colors
    readonly property real segmentWidth: count > 0 ? (width - 6 - 2 * (count - 1)) / count : 0
    readonly property int count: options.length
    readonly property int springDuration: Theme.reduceMotion ? 0 : 450

    signal chosen(var value)

    implicitWidth: {
        let widest = 0
        for (let i = 0; i < segments.count; ++i)
            widest = Math.max(widest, segments.itemAt(i) ? segments.itemAt(i).naturalWidth : 0)
        return count * widest + 2 * Math.max(0, count - 1) + 6
    }
    implicitHeight: 46
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    Accessible.name: options.map(o => o.label).join(", ")
    Keys.onPressed: event => event.accepted = segmentedState.stepByKey(segmentedState.selectedIndex, event.key)

    SegmentedState {
        id: segmentedState
        values: control.options.map(o => o.value)
        selection: control.selection
        onChosen: value => control.chosen(value)
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Looks.wash(Looks.Track, control.tc)
        FocusRing { target: control; cornerRadius: 8 }
    }

    Rectangle {
        id: pill
        objectName: "selectedPill"
        readonly property var look: Looks.selectedSegment(control.tc)
        visible: segmentedState.selectedIndex >= 0
        x: 3 + Math.max(0, segmentedState.selectedIndex) * (control.segmentWidth + 2)
        y: 3
        width: control.segmentWidth
        height: 40
        radius: 8
        color: look.background
        border.color: look.stroke
        border.width: look.strokeWidth
        Behavior on x {
            enabled: pill.visible
            NumberAnimation { duration: control.springDuration; easing.type: Easing.OutCubic }
        }
    }

    Row {
        x: 3
        y: 3
        spacing: 2
        Repeater {
            id: segments
            model: control.options
            Item {
                id: segment
                required property int index
                required property var modelData
                readonly property bool selected: segmentedState.selectedIndex === index
                readonly property bool hovered: segmentedState.highlightedSegment === index
                readonly property bool hasIcon: (modelData.icon ?? "").length > 0
                readonly property real naturalWidth: content.implicitWidth + 2 * (hasIcon ? 12 : 16)

                width: control.segmentWidth
                height: 40
                clip: true
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: segmentedState.choose(index)

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: Looks.wash(Looks.Hover, control.tc)
                    opacity: segment.hovered ? 1 : 0
                    Behavior on opacity {
                        enabled: !Theme.reduceMotion
                        NumberAnimation { duration: Looks.hoverDuration; easing.type: Easing.OutQuad }
                    }
                }

                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 6
                    readonly property color ink: segment.selected || segment.hovered ? control.tc.ink : control.tc.inkSoft
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: segment.hasIcon
                        name: segment.modelData.icon ?? ""
                        width: 12
                        height: 12
                        color: content.ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: segment.modelData.label
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        font: Typography.font(Typo.RowLabel)
                        color: content.ink
                        Behavior on color {
                            enabled: !Theme.reduceMotion
                            ColorAnimation { duration: control.springDuration; easing.type: Easing.OutCubic }
                        }
                    }
                }

                TapHandler {
                    onTapped: segmentedState.choose(segment.index)
                }
                HoverHandler {
                    id: pointer
                    cursorShape: Qt.PointingHandCursor
                    onHoveredChanged: pointer.hovered ? segmentedState.enter(segment.index) : segmentedState.leave(segment.index)
                }
            }
        }
    }
}
