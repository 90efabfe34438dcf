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
            text: "1:23:45"
            font: Typography.font(Typo.PageTitle)
        }
        Item {
            width: 280
            height: 72
            CardSurface {
                anchors.fill: parent
                stroke: Theme.colors.hairline
                TypoText {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 16
                    typo: Typo.Body
                    text: "Running task"
                }
            }
            RunningRing {
                objectName: "runningRing"
                anchors.fill: parent
                visible: s.gallery.runningRing
                radius: 14
            }
        }
    }
}
