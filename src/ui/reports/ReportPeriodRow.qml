import QtQuick
import Pendro

// Under the period picker: the custom dates while the period is custom, else
// Previous, the period label and Next.
Item {
    id: row
    required property ReportsPageModel model
    readonly property var period: model.period
    readonly property pendroColors tc: Theme.colors
    readonly property bool custom: period.range === "custom"

    implicitHeight: custom ? customRow.implicitHeight : 40

    // the period label, as both rows show it
    component PeriodLabel: Text {
        textFormat: Text.PlainText
        font: Typography.font(Typo.RowLabel)
    }

    Item {
        objectName: "stepRow"
        anchors.fill: parent
        visible: !row.custom
        PendroButton {
            objectName: "previousButton"
            anchors.left: parent.left
            kind: Looks.Secondary
            text: "Previous"
            iconName: "chevron.left"
            iconSize: 10
            iconSpacing: 4
            onClicked: row.period.stepRange(-1)
        }
        PeriodLabel {
            objectName: "periodLabel"
            anchors.centerIn: parent
            text: row.period.periodLabel
            color: row.tc.ink
        }
        PendroButton {
            objectName: "nextButton"
            anchors.right: parent.right
            kind: Looks.Secondary
            text: "Next"
            iconName: "chevron.right"
            iconSize: 10
            iconSpacing: 4
            iconTrailing: true
            enabled: !row.model.nextDisabled
            onClicked: row.period.stepRange(1)
        }
    }

    // Made only while the period is custom: two date fields, each with its drop-down.
    Loader {
        id: customRow
        objectName: "customRow"
        active: row.custom
        visible: active
        width: parent.width
        sourceComponent: Row {
            id: fields
            spacing: 12
            Column {
                spacing: 4
                TypoText {
                    text: "From"
                    typo: Typo.Footnote
                }
                PendroDateField {
                    objectName: "customFrom"
                    width: 160
                    calendar: row.model.services.calendar
                    date: row.period.customFrom
                    lower: row.model.customFromLower
                    upper: row.model.customFromUpper
                    onPicked: chosen => row.period.customFrom = chosen
                }
            }
            Column {
                spacing: 4
                TypoText {
                    text: "To"
                    typo: Typo.Footnote
                }
                PendroDateField {
                    objectName: "customTo"
                    width: 160
                    calendar: row.model.services.calendar
                    date: row.period.customTo
                    lower: row.model.customToLower
                    upper: row.model.customToUpper
                    onPicked: chosen => row.period.customTo = chosen
                }
            }
            Item {
                width: Math.max(0, fields.width - 2 * 160 - 3 * 12 - customLabel.implicitWidth)
                height: 1
            }
            // level with the date fields
            Item {
                width: customLabel.implicitWidth
                height: fields.height
                PeriodLabel {
                    id: customLabel
                    objectName: "customPeriodLabel"
                    text: row.period.periodLabel
                    color: row.tc.ink
                    anchors.verticalCenter: parent.bottom
                    anchors.verticalCenterOffset: -20
                }
            }
        }
    }
}
