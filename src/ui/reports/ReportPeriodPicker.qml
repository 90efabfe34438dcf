import QtQuick
import Pendro

// The kind of period: month, quarter, half year, year or custom; choosing one,
// also the one chosen, moves to the period of that kind around today.
PendroSegmented {
    objectName: "periodPicker"
    required property ReportsPageModel model
    options: [
        { label: "Month", value: "month" },
        { label: "Quarter", value: "quarter" },
        { label: "Half Year", value: "half" },
        { label: "Year", value: "year" },
        { label: "Custom", value: "custom" }
    ]
    selection: model.period.range
    onChosen: value => model.period.selectRange(value)
}
