/*
 * Checks how MenuItems picks the keyboard's row in a menu: where it starts, how it steps, and that
 * dividers and positions outside the list are never chosen.
 */
#include "ui/design/MenuItems.h"

#include <gtest/gtest.h>

namespace {

// Menu rows by their texts: "-" is a divider, a leading "*" marks the checked row.
QVariantList rows(std::initializer_list<const char*> texts)
{
    QVariantList out;
    for (const char* text : texts) {
        const QString t = QString::fromUtf8(text);
        // "*A" becomes a checked entry with the text "A"; the second argument keeps the star.
        if (t == u"-")
            out << MenuItems::divider();
        else
            out << MenuItems::entry(t.startsWith(u'*') ? t.mid(1) : t, t, t.startsWith(u'*'));
    }
    return out;
}

// The keyboard's row moves over choices only, wrapping at the ends.
TEST(MenuItemsTest, StepsSkipDividersAndWrap)
{
    // The divider is row 2. Steps count choices, not rows: 0 by 2 passes 1 and lands on 3. From -1
    // or 9, outside the list, a step forward gives the first choice.
    const QVariantList menu = rows({"All", "None", "-", "A", "B"});
    const struct
    {
        int from, delta, expected;
    } cases[] = {
        {-1, 1, 0}, {-1, -1, 4}, {0, 1, 1}, {1, 1, 3}, {3, -1, 1}, {4, 1, 0},
        {0, -1, 4}, {0, 2, 3},   {2, 1, 3}, {9, 1, 0}, {1, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuItems::step(menu, c.from, c.delta), c.expected) << c.from << " by " << c.delta;
    EXPECT_EQ(MenuItems::step(rows({"-", "-"}), -1, 1), -1) << "nothing to choose";
    EXPECT_EQ(MenuItems::step({}, -1, 1), -1);
}

TEST(MenuItemsTest, TheKeyboardStartsOnTheCheckedRowElseTheFirstChoice)
{
    EXPECT_EQ(MenuItems::start(rows({"All", "-", "*A", "B"})), 2);
    EXPECT_EQ(MenuItems::start(rows({"-", "A", "B"})), 1);
    EXPECT_EQ(MenuItems::start({}), -1);
    EXPECT_FALSE(MenuItems::isChoice(rows({"A", "-"}), 1));
    EXPECT_TRUE(MenuItems::isChoice(rows({"A", "-"}), 0));
    EXPECT_FALSE(MenuItems::isChoice(rows({"A"}), 1));
}

} // namespace
