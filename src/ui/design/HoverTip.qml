import QtQuick
import QtQuick.Templates as T
import Pendro

// The whole of a text that its place cuts short, below that place (the item it is
// declared in) while the pointer rests there. The owner says when:
//
//     HoverHandler { id: nameHover }
//     HoverTip { text: name.text; shown: nameHover.hovered && name.truncated }
T.ToolTip {
    id: tip
    objectName: "hoverTip"
    property bool shown: false
    readonly property pendroColors tc: Theme.colors

    visible: shown && text.length > 0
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
