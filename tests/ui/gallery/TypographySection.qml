import QtQuick
import Pendro

GallerySection {
    id: s
    title: "Typography"

    Column {
        spacing: 8
        Repeater {
            model: [
                {typo: Typo.PageTitle, text: "Page title"},
                {typo: Typo.SectionLabel, text: "Section label"},
                {typo: Typo.CardLabel, text: "Card label"},
                {typo: Typo.Body, text: "Body text: the quick brown fox"},
                {typo: Typo.Caption, text: "Caption · 12 px"},
                {typo: Typo.Subtitle, text: "Subtitle, with four more between lines\nas the second line shows"},
            ]
            TypoText {
                required property var modelData
                typo: modelData.typo
                text: modelData.text
                maximumLineCount: 2
            }
        }
        TypoText {
            typo: Typo.Body
            text: "⌃ ⌥ ⇧ ⌘ → · ✓ • … “quoted” — ×"
        }
        Text {
            text: "1:23:45  ⌃⌥⇧⌘  JetBrains Mono"
            font.family: Typography.monoFamily
            font.pixelSize: 13
            color: Theme.colors.inkSoft
        }
    }
}
