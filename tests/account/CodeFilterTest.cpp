#include "ui/onboarding/OneTimeCode.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CodeFilterTest, KeepsSixNumeralsCountedAsCharactersTheEyeSees)
{
    const struct
    {
        QString typed;
        QString kept;
    } cases[] = {
        {u"12a3"_s, u"123"_s},                            // letters vanish, digits keep their order
        {u"123 456 789"_s, u"123456"_s},                  // pasted in groups: the first six
        {u"١٢٣٤٥٦"_s, u"١٢٣٤٥٦"_s},                       // Arabic-Indic digits
        {u"１２３４５６"_s, u"１２３４５６"_s},           // full-width digits
        {u"½①²Ⅻ一7"_s, u"½①²Ⅻ一7"_s},                     // fractions, circled, superscript, Roman, Han
        {u"1\uFE0F\u20E32345"_s, u"1\uFE0F\u20E32345"_s}, // a keycap counts as one
        {u"👍12"_s, u"12"_s},
        {u""_s, u""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneTimeCode::filtered(c.typed, OneTimeCode::Keep::Numerals), c.kept) << c.typed.toStdString();
}
