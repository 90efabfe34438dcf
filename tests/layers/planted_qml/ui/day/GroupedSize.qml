import QtQuick
import Pendro

Text {
    text: "late"
    font { pixelSize: 13 }
}
