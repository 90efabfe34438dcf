import QtQuick
import Pendro

// The sidebar: the app's mark and name, the five pages, and at the bottom the account
// card with the sync status and, while changes wait or one was refused, the details.
Item {
    id: side
    objectName: "sidebar"
    required property ContentViewModel content
    required property SidebarModel model

    readonly property pendroColors tc: Theme.colors
    readonly property color ink: tc.sidebarInk
    readonly property string selected: content ? content.selectedSection : "home"
    property string hoveredNav: ""

    width: 232

    Component.onCompleted: model.refreshAuthEmail()

    SidebarTexture {
        anchors.fill: parent
        isDark: side.tc.isDark
    }

    Column {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 50

        Row {
            // the mark's square (60 across) 16 in, the word 12 after it
            x: 16 - mark.inset
            spacing: 12 - mark.inset
            height: 60 + 50
            AppMark {
                id: mark
                y: -inset
                width: 68
                height: 68
            }
            TypoText {
                height: 60
                verticalAlignment: Text.AlignVCenter
                text: "Pendro"
                typo: Typo.Wordmark
                color: side.ink
            }
        }

        Item {
            width: parent.width
            height: navColumn.height

            // One highlight that moves from the old page to the new one.
            Rectangle {
                id: highlight
                readonly property Item target: {
                    for (let i = 0; i < navRepeater.count; ++i) {
                        const item = navRepeater.itemAt(i)
                        if (item && item.section === side.selected)
                            return item
                    }
                    return null
                }
                visible: target !== null
                x: 12
                y: target ? target.y : 0
                width: parent.width - 24
                height: 40
                radius: 10
                color: side.tc.sidebarSelection
                Behavior on y {
                    enabled: side.content && side.content.selectionAnimated && !Theme.reduceMotion
                    NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                }
            }

            Column {
                id: navColumn
                width: parent.width
                spacing: 2
                Repeater {
                    id: navRepeater
                    model: side.model.sections
                    delegate: Item {
                        id: nav
                        required property var modelData
                        readonly property string section: modelData.id
                        readonly property bool isSelected: side.selected === section
                        readonly property bool isHovered: !isSelected && side.hoveredNav === section
                        readonly property bool active: isSelected || isHovered
                        objectName: "nav-" + section
                        width: navColumn.width
                        height: 40
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        Accessible.onPressAction: side.content.selectSectionByName(section)
                        Activation.onActivated: side.content.selectSectionByName(nav.section)

                        Rectangle {
                            x: 12
                            width: parent.width - 24
                            height: 40
                            radius: 10
                            color: side.tc.sidebarHover
                            opacity: nav.isHovered ? 1 : 0
                            visible: opacity > 0
                            Behavior on opacity {
                                enabled: !Theme.reduceMotion
                                NumberAnimation { duration: Looks.hoverDuration; easing.type: Easing.OutQuad }
                            }
                        }
                        Item {
                            x: 12
                            width: parent.width - 24
                            height: 40
                            FocusRing { target: nav; cornerRadius: 10 }
                        }
                        Row {
                            x: 24
                            height: 40
                            Item {
                                width: 18
                                height: 40
                                Icon {
                                    anchors.centerIn: parent
                                    width: 14
                                    height: 14
                                    name: nav.modelData.icon
                                    color: side.ink
                                    opacity: nav.active ? 1 : 0.72
                                }
                            }
                            Item { width: 14; height: 1 }
                            TypoText {
                                width: navColumn.width - 24 - 32 - 24
                                height: 40
                                verticalAlignment: Text.AlignVCenter
                                text: nav.modelData.label
                                typo: nav.isSelected ? Typo.RowLabel : Typo.Detail
                                color: side.ink
                                opacity: nav.active ? 1 : 0.72
                            }
                        }
                        HoverHandler {
                            id: navHover
                            onHoveredChanged: {
                                if (hovered)
                                    side.hoveredNav = nav.section
                                else if (side.hoveredNav === nav.section)
                                    side.hoveredNav = ""
                            }
                        }
                        HoverCursor { hovered: navHover.hovered }
                        // Only the padded frame takes clicks, not the margins beside it.
                        TapHandler {
                            onTapped: (point) => {
                                if (point.position.x >= 12 && point.position.x <= nav.width - 12)
                                    side.content.selectSectionByName(nav.section)
                            }
                        }
                    }
                }
            }
        }
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20

        Item {
            width: parent.width
            height: card.height + 16

            Rectangle {
                id: card
                objectName: "accountCard"
                x: 16
                y: 16
                width: parent.width - 32
                height: 32 + 24
                radius: 12
                color: cardHover.hovered ? side.tc.sidebarCardHover : side.tc.sidebarCard
                border.width: 0.5
                border.color: cardHover.hovered ? side.tc.sidebarCardBorderHover : side.tc.sidebarCardBorder
                Behavior on color {
                    enabled: !Theme.reduceMotion
                    ColorAnimation { duration: Looks.hoverDuration; easing.type: Easing.OutQuad }
                }
                activeFocusOnTab: true
                FocusRing { cornerRadius: 12 }
                Accessible.role: Accessible.Button
                Accessible.name: side.model.local ? "Account, this computer"
                               : side.model.hasEmail ? "Account, " + side.model.email : "Account, session expired"
                Accessible.onPressAction: side.content.selectSectionByName("account")
                Activation.onActivated: side.content.selectSectionByName("account")

                Row {
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 12
                    AvatarCircle {
                        id: avatar
                        objectName: "accountAvatar"
                        visible: !side.model.local // no account: no one to show
                        initials: side.model.initials
                        size: 32
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "transparent"
                            border.width: 0.5
                            border.color: side.tc.sidebarCardBorder
                        }
                    }
                    Column {
                        // the gear keeps its place at the right edge with or without the avatar
                        width: parent.width - (avatar.visible ? avatar.width + parent.spacing : 0) - gear.width - parent.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        TypoText {
                            objectName: "accountEmail"
                            width: parent.width
                            text: side.model.local ? "This computer" : side.model.hasEmail ? side.model.email : "Reconnect"
                            typo: Typo.CaptionMedium
                            color: side.ink
                        }
                        Row {
                            spacing: 4
                            readonly property color rowColor: side.model.local || side.model.hasEmail && side.model.synced
                                ? side.tc.success
                                : side.tc.sidebarInkDim
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 9
                                height: 9
                                name: side.model.local ? "checkmark.circle.fill"
                                    : !side.model.hasEmail ? "arrow.clockwise"
                                    : side.model.synced ? "checkmark.circle.fill" : "arrow.triangle.2.circlepath.circle.fill"
                                color: parent.rowColor
                            }
                            TypoText {
                                objectName: "syncStatus"
                                text: side.model.local ? "kept locally" : side.model.hasEmail ? side.model.syncStatus : "session expired"
                                typo: Typo.Footnote
                                color: parent.rowColor
                            }
                        }
                    }
                    Icon {
                        id: gear
                        objectName: "accountGear"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 13
                        height: 13
                        name: "gearshape"
                        color: side.ink
                        opacity: 0.48
                    }
                }
                HoverHandler { id: cardHover }
                HoverCursor { hovered: cardHover.hovered }
                TapHandler { onTapped: side.content.selectSectionByName("account") }
            }
        }

        Column {
            objectName: "syncDetails"
            visible: side.model.details.length > 0
            x: 28
            width: parent.width - 56
            topPadding: 10
            spacing: 2
            Repeater {
                model: side.model.details
                TypoText {
                    required property int index
                    required property string modelData
                    width: parent.width
                    text: modelData
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: side.model.detailKinds[index] === "pending" ? 1 : 2
                    typo: Typo.Footnote
                    color: side.model.detailKinds[index] === "rejection" ? side.tc.danger
                        : side.tc.sidebarInkDim
                }
            }
        }
    }
}
