#include "ui/design/TabNavigation.h"

#include <QQuickItem>
#include <gtest/gtest.h>

namespace {

// Children of one parent: delegates with their list index (a set-aside one marked
// pooled) and an item that is no delegate.
struct Siblings
{
    QQuickItem parent;
    QList<QQuickItem*> items;

    QQuickItem* add(QVariant index, bool pooled = false)
    {
        auto* item = new QQuickItem(&parent);
        item->setParentItem(&parent);
        if (index.isValid()) {
            item->setProperty("index", index);
            item->setProperty("pooled", pooled);
        }
        item->setObjectName(index.isValid() ? QString::number(index.toInt()) + (pooled ? "p" : "") : "other");
        return item;
    }
    QStringList order() const
    {
        QStringList names;
        for (const QQuickItem* child : parent.childItems())
            names << child->objectName();
        return names;
    }
};

} // namespace

// A delegate reused for a later index while it sits first goes after the one before
// it; one made for an earlier index goes before the one after it. Set-aside
// delegates and other items are not places to go by.
TEST(TabNavigationTest, PutsADelegateBackInIndexOrder)
{
    Siblings s;
    QQuickItem* reused = s.add(9);
    s.add(QVariant());
    s.add(7);
    s.add(8);
    s.add(10, true);
    TabNavigation::keepInIndexOrder(reused);
    EXPECT_EQ(s.order(), QStringList({"other", "7", "8", "9", "10p"}));

    QQuickItem* first = s.add(6);
    TabNavigation::keepInIndexOrder(first);
    EXPECT_EQ(s.order(), QStringList({"other", "6", "7", "8", "9", "10p"}));

    QQuickItem* alone = s.add(3, true);
    TabNavigation::keepInIndexOrder(alone); // set aside: stays where it is
    EXPECT_EQ(s.order().last(), "3p");
}

// A delegate that does not say whether it is set aside is when the list hides it:
// its index is an old one, no place to go by.
TEST(TabNavigationTest, AHiddenDelegateIsSetAside)
{
    Siblings s;
    QQuickItem* kept = s.add(QVariant());
    kept->setProperty("index", 9);
    kept->setVisible(false);
    kept->setObjectName("9h");
    s.add(4);
    s.add(6);
    QQuickItem* made = s.add(10);
    TabNavigation::keepInIndexOrder(made);
    EXPECT_EQ(s.order(), QStringList({"9h", "4", "6", "10"}));
}
