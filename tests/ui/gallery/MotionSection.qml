import QtQuick
import Pendro

GallerySection {
    id: s
    title: "Rolling text · running ring"

    Row {
        spacing: 32
        RollingText {
            objectName: "rollingText"
            anchors.verticalCenter: parent.verticalCenter
            theme: s.theme
            text: "1:23:45"
            font: Typography.font(Typo.PageTitle)
        }
        Item {
            width: 280
            height: 72
            CardSurface {
                anchors.fill: parent
                theme: s.theme
                stroke: s.theme.colors.hairline
                TypoText {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 16
                    theme: s.theme
                    typo: Typo.Body
                    text: "Running task"
                }
            }
            RunningRing {
                objectName: "runningRing"
                anchors.fill: parent
                visible: s.gallery.runningRing
                theme: s.theme
                radius: 14
            }
        }
    }
}
