#pragma once

#include "support/PixelDifference.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

// Which items a search by name may return.
enum class Among {
    all,
    shown, // visible ones only (a hidden page's twin is skipped)
    live,  // none inside a delegate kept aside for reuse
};

// An item of a scene by its object name, searched through the visual children: a
// list's or repeater's delegates are its items, not its QObject children.
inline QQuickItem* itemIn(QQuickItem* item, const QString& name, Among among = Among::all)
{
    if (!item || (among == Among::live && item->property("pooled").toBool()))
        return nullptr;
    if (item->objectName() == name && (among != Among::shown || item->isVisible()))
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = itemIn(child, name, among))
            return found;
    return nullptr;
}
inline QQuickItem* shownItemIn(QQuickItem* item, const QString& name)
{
    return itemIn(item, name, Among::shown);
}
inline QQuickItem* liveItemIn(QQuickItem* item, const QString& name)
{
    return itemIn(item, name, Among::live);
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
    std::sort(cards.begin(), cards.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->property("index").toInt() < b->property("index").toInt(); });
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards[i]->opacity() != 1 || cards[i]->scale() != 1)
            return false;
        if (i > 0 && cards[i]->property("index").toInt() == cards[i - 1]->property("index").toInt() + 1
            && std::abs(cards[i]->y() - (cards[i - 1]->y() + cards[i - 1]->height() + 12)) > 0.5)
            return false;
    }
    return true;
}

// Every shown item of a scene whose class is `className`, through the visual children.
inline QList<QQuickItem*> shownItemsOf(QQuickItem* item, const char* className)
{
    QList<QQuickItem*> found;
    if (!item->isVisible())
        return found;
    if (item->inherits(className))
        found.append(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        found += shownItemsOf(child, className);
    return found;
}

// Where an item draws in its window: the pixels that change when it is hidden,
// counted inside its rectangle in the scene and outside it (past `margin`).
struct DrawnPixels
{
    int inside = 0;
    int outside = 0;
};
inline DrawnPixels drawnPixelsOf(QQuickWindow* window, QQuickItem* item, qreal margin = 2)
{
    const QImage shown = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    item->setVisible(false);
    const QImage hidden = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    item->setVisible(true);
    const qreal scale = shown.width() / qreal(window->width());
    const QRectF place =
        item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).adjusted(-margin, -margin, margin, margin);
    const QRectF inPixels(place.topLeft() * scale, place.size() * scale);
    DrawnPixels drawn;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            if (channelDifference(shown.pixel(x, y), hidden.pixel(x, y)) > 40)
                ++(inPixels.contains(QPointF(x + 0.5, y + 0.5)) ? drawn.inside : drawn.outside);
        }
    return drawn;
}
