import QtQuick
import Pendro

// The project filter: a field that shows the current choice and opens the list
// of choices below it (all projects, untagged, each project).
Item {
    id: field
    objectName: "filterField"
    required property ReportsPageModel model
    readonly property var filter: model.filter
    readonly property pendroColors tc: Theme.colors
    readonly property bool hovering: hover.hovered

    width: 200
    height: 40
    activeFocusOnTab: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: "Project filter: " + filter.label
    Accessible.onPressAction: filter.toggle()
    Activation.onActivated: filter.toggle()
    Keys.onDownPressed: if (!filter.isOpen) filter.toggle()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: field.tc.paper
        border.width: field.filter.isOpen || field.hovering || field.activeFocus ? 1 : 0.5
        border.color: field.filter.isOpen || field.activeFocus ? field.tc.accent
                      : field.hovering ? Looks.wash(Looks.HoverOutline, field.tc)
                      : field.tc.hairline
        Behavior on border.color {
            enabled: !Theme.reduceMotion
            ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }

    FocusRing { cornerRadius: 8 }

    Row {
        x: 12
        width: parent.width - 24
        height: parent.height
        spacing: 8
        Icon {
            id: folder
            anchors.verticalCenter: parent.verticalCenter
            name: "folder"
            color: field.tc.inkDim
            width: 12
            height: 12
        }
        TypoText {
            objectName: "filterLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - folder.width - chevron.width - 2 * 8 - 4
            text: field.filter.label
            typo: Typo.RowLabel
        }
        Item { width: 4; height: 1 }
        Icon {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            color: field.tc.inkDim
            width: 9
            height: 9
        }
    }

    TapHandler {
        onTapped: field.filter.toggle()
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    Connections {
        target: field.filter
        function onIsOpenChanged() { field.filter.isOpen ? popup.open() : popup.close() }
    }

    DropdownPopup {
        id: popup
        objectName: "filterMenu"
        y: field.height + 6
        width: 220
        onClosed: field.filter.dismiss()
        // the keyboard on the choice taken (the row whose focus is set)
        onOpened: contentItem.forceActiveFocus()
        background: CardSurface {
            radius: 10
            stroke: field.tc.hairline
        }
        contentItem: FocusScope {
            implicitHeight: menuColumn.implicitHeight + 16
            focus: true
            Column {
                id: menuColumn
                x: 8
                y: 8
                width: parent.width - 16
                spacing: 2
                // made on opening, as the date fields' popovers are: not with the page
                Repeater {
                    id: options
                    model: popup.visible ? field.filter.options : []
                    Column {
                        id: option
                        required property var modelData
                        required property int index
                        readonly property Item row: optionRow
                        width: menuColumn.width
                        Item {
                            visible: option.modelData.dividerBefore
                            width: parent.width
                            height: 9
                            ThemeDivider {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                            }
                        }
                        Item {
                            id: optionRow
                            objectName: "filterOption-" + option.index
                            width: parent.width
                            height: 30
                            activeFocusOnTab: true
                            focus: option.modelData.selected
                            Accessible.role: Accessible.MenuItem
                            Accessible.name: option.modelData.title
                            Accessible.checkable: true
                            Accessible.checked: option.modelData.selected
                            Accessible.onPressAction: field.filter.selectText(option.modelData.value)
                            Activation.onActivated: field.filter.selectText(option.modelData.value)
                            // the arrows move the focus through the choices
                            Keys.onPressed: event => {
                                const next = TabNavigation.neighbourByKey(option.index, options.count, event.key)
                                if (next >= 0)
                                    options.itemAt(next).row.forceActiveFocus(Qt.TabFocusReason)
                                event.accepted = next >= 0
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 6
                                color: option.modelData.selected
                                       ? Looks.wash(Looks.Shade, field.tc)
                                       : "transparent"
                            }
                            // inside the row's edge: the rows lie 2 apart
                            FocusRing { cornerRadius: 6; gap: -2 }
                            SurfaceHover {
                                anchors.fill: parent
                                radius: 6
                                strength: 0.06
                            }
                            Row {
                                x: 8
                                width: parent.width - 16
                                height: parent.height
                                spacing: 8
                                Item {
                                    width: 14
                                    height: parent.height
                                    Icon {
                                        anchors.centerIn: parent
                                        name: "checkmark"
                                        color: field.tc.accent
                                        width: 11
                                        height: 11
                                        opacity: option.modelData.selected ? 1 : 0
                                    }
                                }
                                TypoText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 22
                                    text: option.modelData.title
                                    typo: option.modelData.selected ? Typo.RowLabel : Typo.Detail
                                }
                            }
                            TapHandler {
                                onTapped: field.filter.selectText(option.modelData.value)
                            }
                        }
                    }
                }
            }
        }
    }
}
