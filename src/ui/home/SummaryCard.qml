import QtQuick
import Pendro

// The home page's "AI · TODAY" card: today's summary from the assistant with a
// digest of the day's figures, a placeholder while it comes, and no room at all
// on other days or when there is nothing to show.
Item {
    id: card
    objectName: "summaryCard"
    required property AIViewServices services
    readonly property pendroColors tc: Theme.colors
    readonly property SummaryCardModel model: summary
    readonly property bool shown: summary.state === SummaryCardModel.Shown
    readonly property bool loading: summary.state === SummaryCardModel.Loading

    visible: shown || loading
    implicitHeight: visible ? column.implicitHeight + 36 : 0
    height: implicitHeight
    // the placeholder is drawn faint; the summary fades in
    opacity: loading ? 0.6 : 1
    Accessible.role: Accessible.Grouping
    Accessible.name: "AI summary of today"

    SummaryCardModel {
        id: summary
        services: card.services
    }

    onShownChanged: if (shown && !Theme.reduceMotion) fadeIn.restart()
    NumberAnimation {
        id: fadeIn
        target: column
        property: "opacity"
        from: 0
        to: 1
        duration: 250
        easing.type: Easing.InOutQuad
    }

    CardSurface {
        anchors.fill: parent
        stroke: card.tc.hairline
    }

    Column {
        id: column
        x: 18
        y: 18
        width: card.width - 36
        spacing: 12

        AICardHeader {
            visible: card.shown
            width: parent.width
            caption: "AI · TODAY"
        }
        TypoText {
            objectName: "summaryNarrative"
            visible: card.shown
            width: parent.width
            typo: Typo.Paragraph
            text: summary.narrative
            wrapMode: Text.Wrap
        }
        TypoText {
            objectName: "summaryStats"
            visible: card.shown && text.length > 0
            width: parent.width
            text: summary.statsLine
            typo: Typo.FigureMedium
        }

        // the placeholder's bars
        Repeater {
            model: card.loading ? [60, -1, 220] : []
            Rectangle {
                required property var modelData
                required property int index
                width: modelData < 0 ? column.width : Math.min(modelData, column.width)
                height: index === 0 ? 10 : 14
                radius: 4
                color: card.tc.inkDim
                opacity: 0.15
                antialiasing: true
            }
        }
    }
}
