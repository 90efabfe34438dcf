import QtQuick
import Pendro

// Time by task: the first six until the user asks for all, and the total.
Column {
    id: list
    objectName: "taskList"
    required property ReportsPageModel model
    readonly property pendroColors tc: Theme.colors
    readonly property bool rowsMade: rowRepeater.allMade

    TypoText {
        text: "By task"
        typo: Typo.RowLabel
        Accessible.role: Accessible.Heading
    }
    Item { width: 1; height: 12 }

    CardSurface {
        width: parent.width
        height: rows.implicitHeight
        stroke: list.tc.hairline
        clip: true
        Column {
            id: rows
            width: parent.width
            ReportRowRepeater {
                id: rowRepeater
                model: list.model.tasks
                Column {
                    id: entry
                    objectName: "taskRow-" + index
                    required property int index
                    required property string title
                    required property color color
                    required property string durationText
                    width: rows.width
                    Accessible.role: Accessible.ListItem
                    Accessible.name: title + ", " + durationText

                    Item {
                        width: parent.width
                        height: Math.max(titleText.implicitHeight, 16) + 28
                        Rectangle {
                            x: 20
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            radius: 5
                            color: Tones.markOf(entry.color, list.tc)
                        }
                        TypoText {
                            id: titleText
                            objectName: "title"
                            x: 44
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - 20 - 14 - duration.implicitWidth
                            text: entry.title
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft // right to left runs so from the row's start
                            typo: Typo.RowLabel
                        }
                        TypoText {
                            id: duration
                            objectName: "duration"
                            anchors.right: parent.right
                            anchors.rightMargin: 20
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.durationText
                            typo: Typo.Figure
                            color: list.tc.inkSoft
                        }
                    }
                    ThemeDivider {
                        width: parent.width
                        visible: entry.index < list.model.tasks.count - 1
                    }
                }
            }

            // the rows behind the button
            Column {
                width: parent.width
                visible: list.model.hiddenTaskCount > 0
                ThemeDivider {
                    width: parent.width
                }
                IconHover {
                    objectName: "showMore"
                    width: parent.width
                    height: moreLabel.implicitHeight + 28
                    tint: Looks.Neutral
                    padding: 0
                    radius: 8
                    accessibleName: list.model.showMoreText
                    onClicked: list.model.period.showAll()
                    Row {
                        id: moreLabel
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.down"
                            color: list.tc.inkSoft
                            width: 11
                            height: 11
                        }
                        TypoText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: list.model.showMoreText
                            typo: Typo.Detail
                            color: list.tc.inkSoft
                        }
                    }
                }
            }

            ThemeDivider {
                width: parent.width
            }
            // TOTAL
            Rectangle {
                objectName: "tasksTotal"
                width: parent.width
                height: totalValue.implicitHeight + 28
                color: Looks.wash(Looks.Shade, list.tc)
                TypoText {
                    x: 44
                    anchors.verticalCenter: parent.verticalCenter
                    text: "TOTAL"
                    typo: Typo.CaptionMedium
                }
                RollingText {
                    id: totalValue
                    objectName: "tasksTotalText"
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: list.model.tasksTotalText
                    font: Typography.font(Typo.TimeBold)
                }
            }
        }
    }
}
