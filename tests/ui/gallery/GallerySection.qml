import QtQuick
import Pendro

// A titled panel of the gallery.
Column {
    id: section
    property var gallery
    property string title: ""
    default property alias content: body.data

    spacing: 12

    TypoText {
        typo: Typo.CardLabel
        text: section.title
    }
    Item {
        id: body
        width: childrenRect.width
        height: childrenRect.height
    }
}
