/*
 * Checks two helpers of the onboarding pages with tables of inputs and results. One cuts typed
 * text down to a one-time code. The other breaks items into lines, then measures and places them,
 * and the expected numbers follow from item sizes and a spacing of 8.
 */
#include "ui/onboarding/OneTimeCode.h"
#include "ui/onboarding/PillFlowLayout.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(OneTimeCodeTest, KeepsAsciiDigitsOnlyAtMostSix)
{
    // The limit counts kept digits, not typed characters: "123 456" has seven characters and still
    // gives all six digits.
    const struct
    {
        QString typed;
        QString kept;
    } cases[] = {
        {u"12a3"_s, u"123"_s},      {u"123 456"_s, u"123456"_s}, {u"123456789"_s, u"123456"_s},
        {u"abcdef"_s, u""_s},       {u"12٣456"_s, u"12456"_s}, // Arabic-Indic three
        {u"①23456"_s, u"23456"_s},                             // circled one
        {u"½12345"_s, u"12345"_s},                             // vulgar fraction
        {u"１２３"_s, u""_s},                                  // full-width digits
        {u"\u00B2\u00B3"_s, u""_s},                            // superscripts
        {u"000000"_s, u"000000"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneTimeCode::filtered(c.typed), c.kept) << c.typed.toStdString();
}

namespace {

QList<QSizeF> widths(std::initializer_list<qreal> ws, qreal h = 30)
{
    QList<QSizeF> out;
    for (const qreal w : ws)
        out.append({w, h});
    return out;
}

// Reduces each line to its item indices, so the tables need state nothing else about a line.
QList<QList<int>> indices(const QList<FlowLines::Line>& lines)
{
    QList<QList<int>> out;
    for (const auto& l : lines)
        out.append(l.indices);
    return out;
}

} // namespace

TEST(FlowLinesTest, BreaksWhereTheNextItemWouldPassTheWidth)
{
    // Three items of 40 with two gaps of 8 need 136, so 135 pushes the third to a new line.
    const struct
    {
        QList<QSizeF> sizes;
        qreal maxWidth;
        QList<QList<int>> lines;
    } cases[] = {
        {widths({40, 40, 40}), 136, {{0, 1, 2}}}, // exactly full fits
        {widths({40, 40, 40}), 135, {{0, 1}, {2}}},
        {widths({200, 40}), 100, {{0}, {1}}}, // too wide: alone on its line
        {widths({40, 200, 40}), 100, {{0}, {1}, {2}}},
        {widths({40, 40, 40}), FlowLines::unlimited, {{0, 1, 2}}},
        {{}, 100, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indices(FlowLines::breakLines(c.sizes, c.maxWidth, 8)), c.lines) << c.maxWidth;
}

TEST(FlowLinesTest, SizeAndPlacement)
{
    // unlimited: one line, the sum of widths and spacing
    EXPECT_EQ(FlowLines::size(widths({40, 50, 60}), FlowLines::unlimited, 8, 8), QSizeF(166, 30));
    // a proposed width is reported even when an item overhangs it
    EXPECT_EQ(FlowLines::size(widths({200, 40}), 100, 8, 8), QSizeF(100, 68));
    EXPECT_EQ(FlowLines::size({}, FlowLines::unlimited, 8, 8), QSizeF(0, 0));

    // centred lines; a shorter item is centred on its line
    const QList<QSizeF> sizes{{40, 30}, {40, 20}, {60, 30}};
    // The first line is 40 + 8 + 40 = 88 wide, so it starts 6 in from the left edge. The 20-high
    // item drops by 5 to y = 10, and the next line starts at 5 + 30 + 8 = 43. The rectangle's
    // height of 0 does not limit the lines.
    const QList<QPointF> points = FlowLines::place(sizes, QRectF(10, 5, 100, 0), 8, 8);
    EXPECT_EQ(points, (QList<QPointF>{{10 + (100 - 88) / 2.0, 5}, {10 + 6 + 48, 10}, {10 + 20, 43}}));
    const QList<QPointF> leading = FlowLines::place(sizes, QRectF(0, 0, 100, 0), 8, 8, Qt::AlignLeft);
    EXPECT_EQ(leading.at(2), QPointF(0, 38));
    const QList<QPointF> trailing = FlowLines::place(sizes, QRectF(0, 0, 100, 0), 8, 8, Qt::AlignRight);
    EXPECT_EQ(trailing.at(0), QPointF(12, 0));
}
