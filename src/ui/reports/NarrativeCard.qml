import QtQuick
import Pendro

// The reports page's AI narrative of its period: the caption ("AI · SUMMARY", or
// "AI · SUMMARY · ALL PROJECTS" while the page is filtered) above the text, which
// wraps to its full height. It fades in when it appears and with each new text.
Item {
    id: card
    objectName: "narrativeCard"
    property string text
    property string caption: "AI · SUMMARY"
    readonly property pendroColors tc: Theme.colors

    implicitHeight: column.implicitHeight + 36
    Accessible.role: Accessible.Grouping
    Accessible.name: caption

    function fade() {
        if (visible && !Theme.reduceMotion)
            fadeIn.restart()
    }
    onVisibleChanged: fade()
    onTextChanged: fade()
    NumberAnimation {
        id: fadeIn
        target: card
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
        spacing: 8

        AICardHeader {
            width: parent.width
            caption: card.caption
        }
        TypoText {
            objectName: "narrativeText"
            width: parent.width
            typo: Typo.Paragraph
            text: card.text
            wrapMode: Text.Wrap
        }
    }
}
