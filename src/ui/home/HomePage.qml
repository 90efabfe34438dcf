import QtQuick
import Pendro

// The home page: greeting and typed input, the summary card, the day strip and the
// viewed day's list, in a column of at most 820 that stays centred.
Flickable {
    id: home
    objectName: "homePage"
    required property GreetingModel greeting
    required property DayStripModel dayStrip
    required property InputBarModel inputBar
    property DayView day: null
    property AIViewServices ai: null

    clip: true
    contentWidth: width
    contentHeight: column.height + 72
    boundsBehavior: Flickable.StopAtBounds
    // the control that takes the focus comes into sight; in the day's list the
    // card after it is then made, so the keyboard reaches every card
    FocusInSight { viewport: home }

    // A task started or resumed leads the list: the page glides back to the top
    // (0.3 s, ease-out; at once with reduced motion).
    function scrollToTop() {
        if (Theme.reduceMotion || contentY === 0) {
            contentY = 0
            return
        }
        toTop.restart()
    }
    NumberAnimation {
        id: toTop
        target: home
        property: "contentY"
        to: 0
        duration: 300
        easing.type: Easing.OutCubic
    }

    Column {
        id: column
        objectName: "homeColumn"
        y: 72
        width: Math.min(820, home.width - 96)
        x: (home.width - width) / 2
        spacing: 0

        HeroSection {
            width: parent.width
            greeting: home.greeting
            inputBar: home.inputBar
        }
        Item { width: 1; height: 16 }
        SummaryCard {
            width: parent.width
            services: home.ai
        }
        Column {
            width: parent.width
            topPadding: 32
            bottomPadding: 48
            DayNavStrip {
                width: parent.width
                strip: home.dayStrip
                calendar: home.day ? home.day.calendar : null
            }
            Item { width: 1; height: 12 }
            // The day's list goes here.
            Item {
                objectName: "dayListSlot"
                width: parent.width
                height: dayList.item ? dayList.item.height : 0
                Loader {
                    id: dayList
                    width: parent.width
                    active: home.day !== null
                    sourceComponent: DayPage {
                        width: dayList.width
                        day: home.day
                        viewport: home
                        // a task just started or resumed leads the list: show it
                        onScrollToTopRequested: home.scrollToTop()
                    }
                }
            }
        }
    }
}
