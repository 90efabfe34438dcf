import QtQuick
import Pendro

// Time by project, with each project's share of the total.
Column {
    id: list
    objectName: "projectList"
    required property ReportsPageModel model
    readonly property pendroColors tc: Theme.colors
    readonly property bool rowsMade: rowRepeater.allMade

    TypoText {
        text: "By project"
        typo: Typo.RowLabel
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
                        TypoText {
                            id: nameText
                            objectName: "name"
                            x: 44
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - 20 - 14 - duration.implicitWidth - 14 - 40
                            text: entry.name
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft // right to left runs so from the row's start
                            typo: Typo.RowLabel
                        }
                        TypoText {
                            id: duration
                            objectName: "duration"
                            anchors.right: share.left
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.durationText
                            typo: Typo.Figure
                            color: list.tc.inkSoft
                        }
                        TypoText {
                            id: share
                            objectName: "share"
                            anchors.right: parent.right
                            anchors.rightMargin: 20
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40
                            horizontalAlignment: Text.AlignRight
                            text: entry.shareText
                            typo: Typo.FigureSmall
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
