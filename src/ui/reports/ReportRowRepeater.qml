import QtQuick

// The rows of a figures card. Made asynchronously, a card's rows come turns after
// the card: `allMade` tells when every row of the model has its item. A row that
// goes before it is made is told gone all the same (with no item, or with one not
// yet complete), so only the rows told made are counted out again.
Repeater {
    property var madeRows: []
    property int made: 0
    readonly property bool allMade: made === count
    onItemAdded: (index, item) => {
        madeRows.push(item)
        made = madeRows.length
    }
    onItemRemoved: (index, item) => {
        const at = madeRows.indexOf(item)
        if (at >= 0) {
            madeRows.splice(at, 1)
            made = madeRows.length
        }
    }
}
