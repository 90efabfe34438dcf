import QtQuick
import Pendro

// The reports page: one period of tracked time, made anew each time it is shown.
// Its period controls change the period at once; the figures follow when computed.
PageScaffold {
    id: page
    objectName: "reportsPage"
    required property ReportServices services
    // The assistant's question bar; none: no bar.
    property AIViewServices ai: null
    readonly property ReportsPageModel model: pageModel
    readonly property var period: pageModel.period
    readonly property var tc: theme.colors

    ReportsPageModel {
        id: pageModel
        services: page.services
    }

    PageHeader {
        width: parent.width
        theme: page.theme
        section: "INSIGHTS"
        title: "Reports"
    }

    // project filter, and the export controls at the right end
    Item {
        objectName: "filterRow"
        width: parent.width
        height: 40 + 16
        ReportFilterField {
            theme: page.theme
            model: pageModel
        }
        ReportExportRow {
            anchors.right: parent.right
            width: Math.min(implicitWidth, parent.width - 200 - 8)
            height: 40
            theme: page.theme
            model: pageModel
        }
    }

    Column {
        objectName: "reportContent"
        width: parent.width
        spacing: 16

        ErrorText {
            objectName: "exportError"
            width: parent.width
            theme: page.theme
            message: page.period.exportError
            visible: message.length > 0
        }

        PendroSegmented {
            objectName: "periodPicker"
            width: parent.width
            theme: page.theme
            options: [
                { label: "Month", value: "month" },
                { label: "Quarter", value: "quarter" },
                { label: "Half Year", value: "half" },
                { label: "Year", value: "year" },
                { label: "Custom", value: "custom" }
            ]
            selection: page.period.range
            onChosen: value => page.period.selectRange(value)
        }

        ReportPeriodRow {
            width: parent.width
            theme: page.theme
            model: pageModel
        }

        NarrativeCard {
            objectName: "narrativeSlot"
            width: parent.width
            visible: pageModel.narrativeVisible
            theme: page.theme
            text: pageModel.narrative
            caption: pageModel.narrativeCaption
        }

        QuestionBar {
            objectName: "questionBarSlot"
            width: parent.width
            visible: page.ai !== null
            theme: page.theme
            services: page.ai
        }

        // The figures: faint while those of a new period or filter take a while.
        // Made once the first report is in, a part per turn, rows included:
        // made empty, they would make every row in the turn the report comes.
        // Their rows come turns after the cards, so the figures show once all
        // are made, never as cards that grow row by row.
        Loader {
            objectName: "figuresLoader"
            width: parent.width
            asynchronous: true
            active: pageModel.figuresReady
            sourceComponent: Column {
                objectName: "figures"
                spacing: 16
                opacity: pageModel.figuresFaint ? 0.5 : 1
                visible: chart.rowsMade && projects.rowsMade && tasks.rowsMade

                ReportTotalCard {
                    width: parent.width
                    theme: page.theme
                    model: pageModel
                }
                ReportChartCard {
                    id: chart
                    width: parent.width
                    theme: page.theme
                    model: pageModel
                    visible: pageModel.bars.count > 0
                }
                ReportProjectList {
                    id: projects
                    width: parent.width
                    theme: page.theme
                    model: pageModel
                    visible: pageModel.projects.count > 0
                }
                ReportTaskList {
                    id: tasks
                    width: parent.width
                    theme: page.theme
                    model: pageModel
                    visible: pageModel.tasks.count > 0
                }
            }
        }
    }
}
