import QtQuick
import Pendro

// The home page's day: the "Day ended" label, the task cards (or the empty-day
// hint) and the "Day started" label.
Item {
    id: page
    required property DayView day
    // The page that scrolls this one: only the cards in its sight are made. Without
    // it every card is.
    property Flickable viewport: null
    readonly property pendroColors tc: Theme.colors
    // A task was started or resumed and now leads: the home page scrolls to its top.
    signal scrollToTopRequested()

    implicitWidth: 720
    implicitHeight: column.implicitHeight

    Connections {
        target: page.day.cards
        function onRunningTaskLeads() { page.scrollToTopRequested() }
    }

    // The live "Day ended" time ticks only while someone can see it.
    WindowExposure { id: exposure; window: page.Window.window }
    Binding { target: page.day.boundary; property: "onScreen"; value: exposure.exposed && page.visible }

    Column {
        id: column
        width: parent.width

        BoundaryLabel {
            objectName: "dayEnded"
            width: parent.width
            visible: page.day.boundary.shown
            title: "Day ended"
            time: page.day.boundary.endedTime
            bottomPadding: 16
        }

        EmptyDayPanel {
            objectName: "emptyDay"
            day: page.day
            width: parent.width
            visible: opacity > 0
            opacity: page.day.cards.count === 0 ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Theme.reduceMotion ? 0 : 200 } }
        }

        // As tall as all the cards; the list inside covers the part in sight.
        Item {
            id: cardsArea
            width: parent.width
            height: page.day.cards.count > 0 || list.count > 0 ? list.contentHeight - (list.footerItem ? list.footerItem.height : 0) : 0
            // Where the viewport's sight begins, in this item; it follows scrolling
            // (a shift of what lies above shows at the next scroll, within the cache).
            readonly property real sightTop: page.viewport
                ? (page.viewport.contentY, page.viewport.height, page.viewport.contentHeight, cardsArea.y,
                   cardsArea.mapFromItem(page.viewport.contentItem, 0, page.viewport.contentY).y)
                : 0

            ListView {
                id: list
                objectName: "cardList"
                width: parent.width
                height: cardsArea.height
                // Only the part of the area in sight: the cards below the window's
                // edge are not made. At least a line, so that the first card is made
                // and gives the area its height even while it lies below the edge.
                // Set a turn after the scroll: the cards the list makes there change
                // the area's height, and with it the scroll that placed the list.
                Binding on height {
                    when: page.viewport !== null
                    value: Math.max(1, page.viewport.height + Math.min(0, cardsArea.sightTop))
                    delayed: true
                }
                Binding on y {
                    when: page.viewport !== null
                    value: Math.max(0, Math.min(cardsArea.sightTop, cardsArea.height))
                    delayed: true
                }
                // Room past the last card for the part of the list beyond the area's
                // end: without it the list pulls its content back within its bounds,
                // and the cards off the area's place. Not part of the area.
                footer: Item {
                    width: 1
                    height: page.viewport ? page.viewport.height : 0
                }
                // The first card stays at the top of the area whatever part is in
                // sight. Set, not bound: the list moves its origin while it lays out.
                function follow() { contentY = originY + y }
                onYChanged: follow()
                onOriginYChanged: follow()
                Component.onCompleted: follow()
                interactive: false
                currentIndex: -1
                highlightFollowsCurrentItem: false
                keyNavigationEnabled: false
                cacheBuffer: 400
                // A card scrolled away is kept for the next one to come into sight.
                reuseItems: true
                spacing: 12
                model: page.day.cards
                Accessible.role: Accessible.List
                Accessible.name: "Tasks"

                delegate: TaskCard {
                    day: page.day
                    width: list.width
                    onDeleteRequested: page.day.requestDelete(taskId, title)
                }
                // Tab goes from card to card in the list's order
                ListTabOrder { list: list }
                // a deleted card hands the keyboard on to the next one
                LeavingRowFocus { list: list }

                // A new card springs in (a removed one leaves by itself), and the
                // cards it makes room for or leaves room to glide there.
                add: CardInsertTransition { enabled: !Theme.reduceMotion }
                move: Transition {
                    enabled: !Theme.reduceMotion
                    CardGlide {}
                }
                displaced: Transition {
                    enabled: !Theme.reduceMotion
                    CardGlide {}
                }
            }
        }

        BoundaryLabel {
            objectName: "dayStarted"
            width: parent.width
            visible: page.day.boundary.shown
            title: "Day started"
            time: page.day.boundary.startedTime
            topPadding: 16
        }
    }

    DeleteDialog {
        objectName: "deleteConfirm"
        confirmation: page.day.deleteConfirmation
    }
}
