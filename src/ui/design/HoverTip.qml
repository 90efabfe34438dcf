import QtQuick
import QtQuick.Templates as T
import Pendro

// The whole of a text that its place cuts short, below that place (the item it is
// declared in) while the pointer rests there. The owner says when:
//
//     HoverHandler { id: nameHover }
//     HoverTip { text: name.text; shown: nameHover.hovered && name.truncated }
//
// The tip is made only while it is to be shown: a long list has one in every row,
// and laying out each row's text once more, emoji and all, would cost its rows.
Item {
    id: owner
    property string text
    property bool shown: false

    Loader {
        active: owner.shown && owner.text.length > 0
        sourceComponent: T.ToolTip {
            id: tip
            objectName: "hoverTip"
            readonly property pendroColors tc: Theme.colors

            parent: owner.parent
            text: owner.text
            visible: true
            delay: Looks.tipDelay
            x: 0
            implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
            implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
            width: Math.min(implicitWidth, 360)
            y: parent ? parent.height + 4 : 0
            margins: 8
            padding: 8
            topPadding: 5
            bottomPadding: 5
            closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

            background: CardSurface {
                radius: 8
                stroke: tip.tc.hairline
            }
            contentItem: TypoText {
                objectName: "tipText"
                text: tip.text
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                typo: Typo.Caption
                color: tip.tc.ink
            }
        }
    }
}
