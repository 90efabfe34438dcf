import QtQuick
import Pendro

Text {
    id: label
    text: "late"
    lineHeightMode: Text.FixedHeight
    lineHeight: 18
}
