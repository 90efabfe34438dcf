import QtQuick
import Pendro

// The frame of every onboarding page: a large centred title, an optional
// subtitle and the page's content, centred in the space and scrolling when it
// is taller than that.
Flickable {
    id: shell
    property string title
    property string subtitle
    default property alias content: holder.data
    readonly property pendroColors tc: Theme.colors

    clip: true
    contentWidth: width
    contentHeight: Math.max(height, block.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    FocusInSight { viewport: shell }

    Column {
        id: block
        objectName: "shellBlock"
        x: 48
        width: shell.width - 96
        y: Math.max(24, (shell.height - implicitHeight) / 2)
        spacing: 28

        Column {
            width: parent.width
            spacing: 8
            TypoText {
                width: parent.width
                typo: Typo.Hero
                text: shell.title
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TypoText {
                visible: shell.subtitle.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 480)
                typo: Typo.ItemDetail
                text: shell.subtitle
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }

        Item {
            id: holder
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 560)
            implicitHeight: childrenRect.height
            height: implicitHeight
        }
    }
}
