import QtQuick

// The rows of a figures card. Made asynchronously, a card's rows come turns after
// the card: `allMade` tells when every row of the model has its item.
Repeater {
    property int made: 0
    readonly property bool allMade: made === count
    onItemAdded: made += 1
    onItemRemoved: made -= 1
}
