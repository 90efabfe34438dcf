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

    TypoText {
        objectName: "greeting"
        width: parent.width
        text: hero.greeting.greeting
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        typo: Typo.Hero
    }
    TypoText {
        width: parent.width
        topPadding: 8
        bottomPadding: 28
        horizontalAlignment: Text.AlignHCenter
        text: "What are you working on now?"
        typo: Typo.Detail
        color: Theme.colors.inkSoft
    }
    InputBar {
        width: parent.width
        model: hero.inputBar
    }
}
