import QtQuick
import Pendro

// Time by project, with each project's share of the total.
Column {
    id: list
    objectName: "projectList"
    required property ReportsPageModel model
    readonly property pendroColors tc: Theme.colors
    readonly property bool rowsMade: rowRepeater.allMade

    Text {
        text: "By project"
        textFormat: Text.PlainText
        font: Typography.font(Typo.RowLabel)
        color: list.tc.ink
        Accessible.role: Accessible.Heading
    }
    Item { width: 1; height: 12 }

    CardSurface {
        width: parent.width
        height: rows.implicitHeight
        stroke: list.tc.hairline
        Column {
            id: rows
            width: parent.width
            ReportRowRepeater {
                id: rowRepeater
                model: list.model.projects
                Column {
                    id: entry
                    objectName: "projectRow-" + index
                    required property int index
                    required property string name
                    required property color color
                    required property string durationText
                    required property string shareText
                    width: rows.width
                    Accessible.role: Accessible.ListItem
                    Accessible.name: name + ", " + durationText + ", " + shareText

                    Item {
                        width: parent.width
                        height: Math.max(nameText.implicitHeight, 16) + 28
                        Rectangle {
                            x: 20
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            radius: 5
                            color: Tones.markOf(entry.color, list.tc)
                        }
                        Text {
                            id: nameText
                            objectName: "name"
                            x: 44
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - 20 - 14 - duration.implicitWidth - 14 - 40
                            text: entry.name
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft // right to left runs so from the row's start
                            font: Typography.font(Typo.RowLabel)
                            color: list.tc.ink
                        }
                        Text {
                            id: duration
                            objectName: "duration"
                            anchors.right: share.left
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.durationText
                            textFormat: Text.PlainText
                            font: Typography.font(Typo.Figure)
                            color: list.tc.inkSoft
                        }
                        Text {
                            id: share
                            objectName: "share"
                            anchors.right: parent.right
                            anchors.rightMargin: 20
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40
                            horizontalAlignment: Text.AlignRight
                            text: entry.shareText
                            textFormat: Text.PlainText
                            font: Typography.font(Typo.FigureSmall)
                            color: list.tc.inkDim
                        }
                    }
                    ThemeDivider {
                        width: parent.width
                        visible: entry.index < list.model.projects.count - 1
                    }
                }
            }
        }
    }
}
