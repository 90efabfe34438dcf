import QtQuick
import QtQuick.Layouts
import Pendro

// The projects page: every project with its figures, the creation row, the open
// tasks without a project, and the confirmation before a project is deleted.
FocusScope {
    id: page
    objectName: "projectsPage"
    property ProjectPagesServices services: null
    readonly property pendroColors tc: Theme.colors
    readonly property ProjectsPageModel model: pageModel

    ProjectsPageModel {
        id: pageModel
        services: page.services
    }
    Component.onCompleted: pageModel.loadRecentRange()
    Connections {
        target: pageModel
        function onFocusRowRequested(row) { list.focusRow(row) }
    }

    PageList {
        id: list
        objectName: "projectsList"
        anchors.fill: parent
        focus: true
        // the week's column as wide as its longest figure, and at least its 80
        readonly property real weekWidth: Math.max(80, Math.ceil(weekMetrics.advanceWidth))
        TextMetrics {
            id: weekMetrics
            text: pageModel.widestWeek
            font: Typography.font(Typo.TimeMedium)
        }

        header: Column {
            PageHeader {
                width: parent.width
                section: pageModel.summary
                title: "Projects"
            }

            // The creation row.
            Item {
                width: parent.width
                height: createRow.implicitHeight + 24
                RowLayout {
                    id: createRow
                    width: parent.width
                    spacing: 10
                    InputField {
                        objectName: "newProjectField"
                        placeholder: "New project name..."
                        text: pageModel.newName
                        onTextChanged: pageModel.newName = text
                        onSubmitted: pageModel.createProject()
                    }
                    PendroButton {
                        objectName: "createProjectButton"
                        kind: Looks.Accent
                        iconName: "plus"
                        text: "Create"
                        enabled: pageModel.canCreate
                        onClicked: pageModel.createProject()
                    }
                }
            }

            TypoText {
                objectName: "noProjectsText"
                visible: !pageModel.hasProjects
                width: parent.width
                topPadding: 48
                bottomPadding: 48
                horizontalAlignment: Text.AlignHCenter
                text: "No projects yet. Create one above to start organizing your tasks."
                wrapMode: Text.Wrap
                typo: Typo.Detail
                color: page.tc.inkSoft
            }

            // the top of the project list's card: its column header
            SectionCard {
                objectName: "projectList"
                visible: pageModel.hasProjects
                width: parent.width
                openBottom: true

                // the column header
                Item {
                    width: parent.width
                    height: header.implicitHeight + 24
                    RowLayout {
                        id: header
                        x: 24
                        width: parent.width - 48
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 16
                        component HeaderText: Text {
                            textFormat: Text.PlainText
                            font: Typography.font(Typo.SectionLabel)
                            color: page.tc.inkDim
                            elide: Text.ElideRight
                        }
                        HeaderText { Layout.fillWidth: true; text: "Project" }
                        // wider than its column once in capitals: it runs out to the left
                        HeaderText { Layout.preferredWidth: 60; horizontalAlignment: Text.AlignRight; elide: Text.ElideNone; text: pageModel.windowTitle }
                        HeaderText { Layout.preferredWidth: list.weekWidth; horizontalAlignment: Text.AlignRight; text: "This week" }
                        Item { Layout.preferredWidth: 24 }
                    }
                }
                ThemeDivider { width: parent.width }

            }
        }

        // One list of the project rows and the untagged tasks: only the rows on
        // screen are made.
        model: pageModel.list
        delegate: Item {
            id: row
            required property int index
            required property int kind
            required property string id
            required property string name
            required property int colorIndex
            required property string initials
            required property int taskCount
            required property string week
            required property string lastEntry
            required property string title
            required property bool first
            required property bool last
            width: ListView.view.width
            height: loader.height
            Loader {
                id: loader
                x: list.columnX
                width: list.columnWidth
                onLoaded: list.rowMade(row.index)
                sourceComponent: {
                    switch (row.kind) {
                    case ProjectsPageModel.UntaggedLabelRow: return untaggedLabel
                    case ProjectsPageModel.TaskRow: return untaggedTask
                    default: return projectCard
                    }
                }
            }

            Component {
                id: projectCard
                SectionCard {
                    objectName: "projectRow-" + row.id
                    openTop: true
                    openBottom: !row.last
                    Item {
                        width: parent.width
                        height: rowLayout.implicitHeight + 36
                        RowLayout {
                            id: rowLayout
                            x: 24
                            width: parent.width - 48
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 16

                            RowLayout {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                spacing: 12
                                Rectangle {
                                    objectName: "projectBadge"
                                    Layout.preferredWidth: 28
                                    Layout.preferredHeight: 28
                                    radius: 14
                                    color: Tones.mark(row.colorIndex, page.tc)
                                    TypoText {
                                        objectName: "projectInitials"
                                        anchors.centerIn: parent
                                        width: 26
                                        typo: Typo.CountBadge
                                        text: row.initials
                                        horizontalAlignment: Text.AlignHCenter
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                    spacing: 2
                                    TypoText {
                                        objectName: "projectName"
                                        Layout.fillWidth: true
                                        text: row.name
                                        // a long name wraps, read whole; a name written right to
                                        // left runs so from where the row starts
                                        wrapMode: Text.Wrap
                                        horizontalAlignment: Text.AlignLeft
                                        typo: Typo.BodyMedium
                                    }
                                    TypoText {
                                        objectName: "projectLastEntry"
                                        Layout.fillWidth: true
                                        text: row.lastEntry
                                        typo: Typo.Caption
                                    }
                                }
                            }
                            TypoText {
                                objectName: "projectTaskCount"
                                Layout.preferredWidth: 60
                                horizontalAlignment: Text.AlignRight
                                typo: Typo.Caption
                                text: String(row.taskCount)
                            }
                            Text {
                                objectName: "projectWeek"
                                Layout.preferredWidth: list.weekWidth
                                horizontalAlignment: Text.AlignRight
                                text: row.week
                                textFormat: Text.PlainText
                                font: weekMetrics.font
                                color: page.tc.ink
                            }
                            Item {
                                Layout.preferredWidth: 24
                                Layout.preferredHeight: 24
                                IconHover {
                                    objectName: "deleteProjectButton"
                                    anchors.centerIn: parent
                                    tint: Looks.DangerTint
                                    padding: 4
                                    radius: 6
                                    accessibleName: "Delete project"
                                    onClicked: pageModel.requestDelete(row.id)
                                    Icon {
                                        width: 12; height: 12
                                        name: "trash"
                                        color: page.tc.inkDim
                                    }
                                }
                            }
                        }
                    }
                    ThemeDivider {
                        width: parent.width
                        visible: !row.last
                    }
                }
            }

            // Open tasks without a project.
            Component {
                id: untaggedLabel
                PageSection {
                    objectName: "untaggedSection"
                    topPadding: 32
                    bottomPadding: 0
                    label: "Untagged tasks"
                }
            }

            Component {
                id: untaggedTask
                SectionCard {
                    objectName: "untaggedTask-" + row.id
                    openTop: !row.first
                    openBottom: !row.last
                    Item {
                        width: parent.width
                        height: taskLayout.implicitHeight + 24
                        RowLayout {
                            id: taskLayout
                            x: 16
                            width: parent.width - 32
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12
                            TypoText {
                                objectName: "taskTitle"
                                Layout.fillWidth: true
                                text: row.title
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                                typo: Typo.Detail
                            }
                            AssignMenuButton {
                                objectName: "assignButton"
                                model: pageModel
                                taskId: row.id
                            }
                        }
                    }
                    ThemeDivider {
                        width: parent.width
                        visible: !row.last
                    }
                }
            }
        }
    }

    DeleteDialog {
        objectName: "deleteProjectDialog"
        confirmation: pageModel.deleteConfirmation
    }
}
