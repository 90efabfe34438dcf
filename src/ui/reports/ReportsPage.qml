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
    readonly property pendroColors tc: Theme.colors
    ready: parts.done

    ReportsPageModel {
        id: pageModel
        services: page.services
    }

    // The page's parts past its header, made a part per turn after the page's own
    // (each named by file, so its types load in its turn too), and shown together
    // once all are made: no one turn makes the whole page, and no frame shows half.
    PacedParts {
        id: parts
        count: 6
        window: page.Window.window
    }
    component Part: Loader {
        required property int order
        required property string file
        property var properties: ({ model: pageModel })
        readonly property bool due: parts.made > order && file.length > 0
        onDueChanged: if (due) setSource(Qt.resolvedUrl(file), properties)
    }

    PageHeader {
        width: parent.width
        visible: parts.done
        section: "INSIGHTS"
        title: "Reports"
    }

    // project filter, and the export controls at the right end
    Item {
        objectName: "filterRow"
        width: parent.width
        height: 40 + 16
        visible: parts.done
        Part {
            order: 0
            file: "ReportFilterField.qml"
        }
        Part {
            anchors.right: parent.right
            width: Math.min(implicitWidth, parent.width - 200 - 8)
            height: 40
            order: 1
            file: "ReportExportRow.qml"
        }
    }

    Column {
        objectName: "reportContent"
        width: parent.width
        spacing: 16
        visible: parts.done

        ErrorText {
            objectName: "exportError"
            width: parent.width
            message: pageModel.periodExport.error
            visible: message.length > 0
        }

        Part {
            width: parent.width
            order: 2
            file: "ReportPeriodPicker.qml"
        }

        Part {
            width: parent.width
            order: 3
            file: "ReportPeriodRow.qml"
        }

        Loader {
            width: parent.width
            visible: pageModel.narrativeVisible
            active: parts.made > 4
            sourceComponent: NarrativeCard {
                objectName: "narrativeSlot"
                text: pageModel.narrative
                caption: pageModel.narrativeCaption
            }
        }

        Part {
            width: parent.width
            visible: page.ai !== null
            order: 5
            file: page.ai !== null ? "QuestionBar.qml" : ""
            properties: ({ services: page.ai, objectName: "questionBarSlot" })
        }

        // The figures, made once the first report is in, a part per turn, rows
        // included: made empty, they would make every row in the turn the report
        // comes. Named by file, as the parts above are.
        Loader {
            objectName: "figuresLoader"
            width: parent.width
            asynchronous: true
            readonly property bool due: pageModel.figuresReady
            onDueChanged: make()
            Component.onCompleted: make()
            function make() {
                if (due)
                    setSource(Qt.resolvedUrl("ReportFigures.qml"), { model: pageModel })
            }
        }
    }
}
