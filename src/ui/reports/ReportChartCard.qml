import QtQuick
import Pendro

// One bar per bucket of the report, stacked by project on the short daily
// charts. No axis, grid or legend.
CardSurface {
    id: card
    objectName: "chartCard"
    required property ReportsPageModel model
    readonly property pendroColors tc: Theme.colors
    readonly property real areaHeight: 120
    readonly property int springDuration: Theme.reduceMotion ? 0 : 550
    readonly property bool rowsMade: rowRepeater.allMade
    // one size for all the labels: the largest, up to the style's, at which the widest fits its column
    readonly property int labelPixelSize: {
        const size = labelMetrics.font.pixelSize
        let widest = 0
        for (const label of card.model.barLabels)
            widest = Math.max(widest, labelMetrics.advanceWidth(label))
        return widest > bars.columnWidth ? Math.max(7, Math.floor(size * bars.columnWidth / widest)) : size
    }
    stroke: tc.hairline
    height: column.implicitHeight + 44

    FontMetrics {
        id: labelMetrics
        font: Typography.font(Typo.ChartAxis)
    }

    Column {
        id: column
        x: 22
        y: 22
        width: parent.width - 44

        TypoText {
            objectName: "chartTitle"
            width: parent.width
            text: card.model.chartTitle
            typo: Typo.RowLabel
        }
        Item { width: 1; height: 16 }

        Row {
            id: bars
            objectName: "chartBars"
            width: parent.width
            spacing: card.model.barSpacing
            readonly property real columnWidth: card.model.bars.count > 0
                ? (width - spacing * (card.model.bars.count - 1)) / card.model.bars.count : 0

            ReportRowRepeater {
                id: rowRepeater
                model: card.model.bars
                Column {
                    id: bar
                    objectName: "bar-" + index
                    required property int index
                    required property string barId
                    required property string label
                    required property string valueText
                    required property real fraction
                    required property real minHeight
                    required property real barOpacity
                    required property var segments
                    readonly property bool stacked: segments.length > 0
                    readonly property real barHeight: Math.max(minHeight, fraction * card.areaHeight)
                    width: bars.columnWidth
                    spacing: 4
                    Accessible.role: Accessible.StaticText
                    Accessible.name: label.trim().length > 0 ? label + " " + valueText : valueText

                    TypoText {
                        width: parent.width
                        height: 12
                        visible: card.model.showsBarValues
                        text: bar.valueText
                        horizontalAlignment: Text.AlignHCenter
                        typo: Typo.FigureTiny
                    }
                    // the track, and the bar standing on its bottom edge
                    Rectangle {
                        width: parent.width
                        height: card.areaHeight
                        radius: 3
                        clip: true
                        // the faint shade laid on the card's paper here: a track this tall
                        // drawn translucent is handed to the painting threads and waited for
                        color: Looks.washOnPaper(Looks.Track, card.tc)
                        Rectangle {
                            objectName: "plainBar"
                            visible: !bar.stacked
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: bar.barHeight
                            radius: 2
                            opacity: bar.barOpacity
                            color: card.tc.accent
                            Behavior on height { NumberAnimation { duration: card.springDuration; easing.type: Easing.OutCubic } }
                        }
                        // the bucket's first segment at the bottom; counted by number, so a
                        // new period keeps the segments made and animates them, rather than
                        // making them anew each time the bucket's list is replaced
                        Column {
                            visible: bar.stacked
                            anchors.bottom: parent.bottom
                            width: parent.width
                            Repeater {
                                model: bar.segments.length
                                Rectangle {
                                    objectName: "segment-" + index
                                    required property int index
                                    readonly property var segment: bar.segments[index] ?? { minHeight: 0, fraction: 0, color: "transparent" }
                                    width: parent.width
                                    height: Math.max(segment.minHeight, segment.fraction * card.areaHeight)
                                    color: Tones.markOf(segment.color, card.tc)
                                    Behavior on height { NumberAnimation { duration: card.springDuration; easing.type: Easing.OutCubic } }
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "barLabel"
                        width: parent.width
                        text: bar.label
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        maximumLineCount: 1
                        font: Typography.fitted(Typo.ChartAxis, card.labelPixelSize)
                        color: card.tc.inkSoft
                    }
                }
            }
        }
    }
}
