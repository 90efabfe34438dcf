import QtQuick
import Pendro

// One row of a card's switch history: the number on the rail, the times and the
// duration, the task switched away from and the reason for the switch.
Item {
    id: row
    required property Item card
    required property string entryId
    required property int number
    required property string start
    required property string end
    required property bool running
    // up to now while it runs: the model redraws it on every beat
    required property string duration
    required property string fromTitle
    required property bool hasFrom
    required property string logId
    required property bool hasLog
    required property string reason
    required property bool showsReason
    required property bool last
    // its reason editor: open, and what was typed in it
    required property bool reasonEditing
    required property string reasonDraft
    readonly property pendroColors tc: Theme.colors

    objectName: "switchRow-" + entryId
    implicitHeight: details.implicitHeight + (last ? 0 : 24)

    Column {
        id: rail
        width: 24
        height: parent.height
        Rectangle {
            width: 24; height: 24; radius: 12
            color: row.tc.chipBg
            border.color: row.tc.hairline
            TypoText { anchors.centerIn: parent; text: row.number; typo: Typo.CaptionMedium }
        }
        Rectangle {
            visible: !row.last
            anchors.horizontalCenter: parent.horizontalCenter
            width: 1; height: parent.height - 24
            color: row.tc.hairline
        }
    }

    Column {
        id: details
        x: 36
        width: parent.width - 36
        spacing: 6

        Item {
            width: parent.width
            implicitHeight: times.implicitHeight
            Row {
                id: times
                spacing: 0
                TypoText { text: row.start; typo: Typo.Time }
                TypoText { text: " → "; typo: Typo.Time; opacity: 0.5 }
                Row {
                    visible: row.running
                    spacing: 4
                    PulseDot { anchors.verticalCenter: parent.verticalCenter }
                    TypoText { text: "now"; typo: Typo.Time; color: row.tc.accent }
                }
                TypoText { visible: !row.running; text: row.end; typo: Typo.Time }
            }
            TypoText {
                objectName: "rowDuration"
                anchors.right: parent.right
                text: row.duration
                typo: Typo.TimeMedium
            }
        }

        Row {
            visible: row.hasFrom
            width: parent.width
            TypoText { text: "Switched from "; typo: Typo.Detail; color: row.tc.inkSoft }
            TypoText {
                width: Math.max(0, parent.width - x)
                text: row.fromTitle
                typo: Typo.RowLabelBold
            }
        }

        // The reason chip, with its remove button.
        Rectangle {
            objectName: "reasonChip"
            visible: row.hasLog && row.showsReason
            width: Math.min(parent.width, reasonRow.implicitWidth + 20)
            height: reasonRow.implicitHeight + 8
            radius: height / 2
            color: row.tc.chipBg
            border.color: row.tc.hairline
            border.width: 0.5
            Row {
                id: reasonRow
                x: 10; y: 4
                spacing: 6
                TypoText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, details.width - 50)
                    text: row.reason
                    typo: Typo.CaptionBold
                }
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    Accessible.role: Accessible.Button
                    Accessible.name: "Remove reason"
                    activeFocusOnTab: true
                    Activation.onActivated: row.card.day.removeReason(row.logId)
                    Rectangle { anchors.fill: parent; radius: 6; color: Looks.iconHighlight(Looks.DangerTint, row.tc, removeArea.containsMouse, true) }
                    Icon { anchors.centerIn: parent; width: 8; height: 8; name: "xmark"; color: row.tc.inkDim }
                    MouseArea { id: removeArea; anchors.fill: parent; hoverEnabled: true; onClicked: row.card.day.removeReason(row.logId) }
                    FocusRing { cornerRadius: 6; gap: 2 }
                }
            }
        }

        ReasonEditor {
            visible: row.hasLog && !row.showsReason
            width: parent.width
            card: row.card
            logId: row.logId
            editing: row.reasonEditing
            draft: row.reasonDraft
        }
    }
}
