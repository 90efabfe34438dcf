import QtQuick
import Pendro

// The top of the home page: the greeting, the prompt and the typed input.
Column {
    id: hero
    required property GreetingModel greeting
    required property InputBarModel inputBar

    bottomPadding: 8
    // Worked out afresh each time the home page is built.
    Component.onCompleted: greeting.refreshGreeting()

    Text {
        objectName: "greeting"
        width: parent.width
        text: hero.greeting.greeting
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font: Typography.font(Typo.Hero)
        color: Theme.colors.ink
    }
    Text {
        width: parent.width
        topPadding: 8
        bottomPadding: 28
        horizontalAlignment: Text.AlignHCenter
        text: "What are you working on now?"
        font: Typography.font(Typo.Detail)
        color: Theme.colors.inkSoft
    }
    InputBar {
        width: parent.width
        model: hero.inputBar
    }
}
