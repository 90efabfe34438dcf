import QtQuick
import Pendro

Text {
    text: "late"
    color: "white"
}
