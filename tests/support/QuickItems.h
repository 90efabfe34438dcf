#pragma once

#include <QQuickItem>

#include <algorithm>
#include <cmath>

// An item of a scene by its object name, searched through the visual children: a
// list's or repeater's delegates are its items, not its QObject children.
inline QQuickItem* itemIn(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = itemIn(child, name))
            return found;
    return nullptr;
}

// The cards of the day's list stand where the list lays them out, whole: each at
// full opacity and size, each next one 12 below the one before. Cards kept aside
// for reuse do not count.
inline bool cardsStacked(QQuickItem* list)
{
    QList<QQuickItem*> cards = list->property("contentItem").value<QQuickItem*>()->childItems();
    cards.removeIf([](QQuickItem* card) {
        return !card->objectName().startsWith(u"card-") || card->property("pooled").toBool() || !card->isVisible();
    });
    std::sort(cards.begin(), cards.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->property("index").toInt() < b->property("index").toInt();
    });
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards[i]->opacity() != 1 || cards[i]->scale() != 1)
            return false;
        if (i > 0 && cards[i]->property("index").toInt() == cards[i - 1]->property("index").toInt() + 1 &&
            std::abs(cards[i]->y() - (cards[i - 1]->y() + cards[i - 1]->height() + 12)) > 0.5)
            return false;
    }
    return true;
}
