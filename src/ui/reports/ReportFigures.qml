import QtQuick
import Pendro

// The report's figures: the total, the chart and the two lists, faint while those
// of a new period or filter take a while. They show once every card's rows are
// made, never as cards that grow row by row.
Column {
    id: figures
    objectName: "figures"
    required property ReportsPageModel model
    spacing: 16
    opacity: model.figuresFaint ? 0.5 : 1
    visible: chart.rowsMade && projects.rowsMade && tasks.rowsMade

    ReportTotalCard {
        width: parent.width
        model: figures.model
    }
    ReportChartCard {
        id: chart
        width: parent.width
        model: figures.model
        visible: figures.model.bars.count > 0
    }
    ReportProjectList {
        id: projects
        width: parent.width
        model: figures.model
        visible: figures.model.projects.count > 0
    }
    ReportTaskList {
        id: tasks
        width: parent.width
        model: figures.model
        visible: figures.model.tasks.count > 0
    }
}
