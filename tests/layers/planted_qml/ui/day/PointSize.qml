import QtQuick
import Pendro

Text {
    text: "late"
    font.pointSize: 10
}
