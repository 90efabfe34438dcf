import QtQuick
import Pendro

// The one-line error message under a form. Shown empty, it keeps its line.
Text {
    property string message

    text: message
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
    font: Typography.font(Typo.CaptionMedium)
    color: Theme.colors.danger
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message
    Accessible.ignored: message.length === 0
}
