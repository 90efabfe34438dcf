import QtQuick
import Pendro

Text {
    id: label
    text: "late"
    lineHeightMode: Text.FixedHeight
    lineHeight: metrics.lineSpacing + 3
    FontMetrics { id: metrics; font: label.font }
}
