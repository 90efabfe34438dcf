import QtQuick
import Pendro

Text {
    text: "late"
    font: Qt.font({ family: Typography.uiFamily, weight: Font.Medium })
}
