import QtQuick
import Pendro

Column {
    Text {
        text: "late"
        font: Typography.font(Typo.Caption)
        color: Theme.colors.inkSoft
    }
    Text { text: "later"; font: Typography.font(Typo.Caption); color: Theme.colors.inkSoft }
    // a field takes a style's font: allowed
    TextInput {
        font: Typography.font(Typo.Body)
    }
}
