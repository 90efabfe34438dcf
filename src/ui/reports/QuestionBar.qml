import QtQuick
import QtQuick.Layouts
import Pendro

// The reports page's "ASK" card: a free question about the tracked time, the Ask
// button, and below them the answer (its text only) or a short failure text.
Item {
    id: bar
    objectName: "questionBar"
    required property AIViewServices services
    readonly property pendroColors tc: Theme.colors
    readonly property QuestionBarModel model: question

    implicitHeight: column.implicitHeight + 36
    Accessible.role: Accessible.Grouping
    Accessible.name: "Ask about your time"

    QuestionBarModel {
        id: question
        services: bar.services
    }

    CardSurface {
        anchors.fill: parent
        stroke: bar.tc.hairline
    }

    Column {
        id: column
        x: 18
        y: 18
        width: bar.width - 36
        spacing: 12

        AICardHeader {
            width: parent.width
            caption: "ASK"
        }
        RowLayout {
            width: parent.width
            spacing: 8
            InputField {
                id: field
                objectName: "questionField"
                Layout.fillWidth: true
                placeholder: "How much time on Pendro last week?"
                maximumLength: question.maxLength
                disabled: question.loading
                text: question.question
                onTextChanged: question.question = text
                onSubmitted: question.ask()
                Accessible.name: "Question"
            }
            PendroButton {
                objectName: "askButton"
                kind: Looks.Accent
                busy: question.loading
                iconName: "arrow.up.circle.fill"
                iconSize: 14
                text: question.loading ? "Asking…" : "Ask"
                enabled: question.canAsk
                onClicked: question.ask()
            }
        }
        TypoText {
            objectName: "questionLimit"
            visible: question.atLimit
            width: parent.width
            text: question.limitText
            wrapMode: Text.Wrap
            typo: Typo.Footnote
        }
        TypoText {
            id: answer
            objectName: "answerText"
            visible: question.answerShown
            width: parent.width
            topPadding: 4
            text: question.answer
            typo: Typo.Paragraph
            wrapMode: Text.Wrap
            onVisibleChanged: if (visible && !Theme.reduceMotion) fadeIn.restart()
            NumberAnimation {
                id: fadeIn
                target: answer
                property: "opacity"
                from: 0
                to: 1
                duration: 250
                easing.type: Easing.InOutQuad
            }
        }
        ErrorText {
            objectName: "questionError"
            visible: message.length > 0
            width: parent.width
            topPadding: 2
            message: question.error
        }
    }
}
