#include "ui/design/Typography.h"

#include "ui/design/DesignFonts.h"

const TypoStyle& TypoStyle::of(Typo typo)
{
    using enum Ink;
    static const TypoStyle pageTitle{34, QFont::Bold, -1.2, false, Ink, 0};
    static const TypoStyle sectionLabel{11, QFont::Medium, 0.5, true, InkDim, 0};
    static const TypoStyle cardLabel{11, QFont::DemiBold, 1.0, true, InkDim, 0};
    static const TypoStyle body{14, QFont::Normal, 0, false, Ink, 0};
    static const TypoStyle caption{12, QFont::Normal, 0, false, InkSoft, 0};
    static const TypoStyle subtitle{15, QFont::Normal, 0, false, InkSoft, 4};
    switch (typo) {
    case Typo::PageTitle: return pageTitle;
    case Typo::SectionLabel: return sectionLabel;
    case Typo::CardLabel: return cardLabel;
    case Typo::Body: return body;
    case Typo::Caption: return caption;
    case Typo::Subtitle: return subtitle;
    }
    return body;
}

QFont TypoStyle::font() const
{
    QFont f(DesignFonts::uiFamily);
    f.setPixelSize(size);
    f.setWeight(weight);
    if (tracking != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    if (upperCase)
        f.setCapitalization(QFont::AllUppercase);
    return f;
}

QColor TypoStyle::color(const PendroColors& colors) const
{
    switch (ink) {
    case Ink::Ink: return colors.ink;
    case Ink::InkSoft: return colors.inkSoft;
    case Ink::InkDim: return colors.inkDim;
    }
    return colors.ink;
}

QString Typography::uiFamily()
{
    return DesignFonts::uiFamily;
}

QString Typography::monoFamily()
{
    return DesignFonts::monoFamily;
}
