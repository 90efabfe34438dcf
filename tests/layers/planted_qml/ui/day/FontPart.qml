import QtQuick
import Pendro

Text {
    text: "late"
    font.weight: Font.Bold
}
