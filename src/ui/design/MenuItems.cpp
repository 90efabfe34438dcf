/*
 * Builds menu rows as plain maps and finds the row the keyboard lands on. `step` and `start` both
 * test rows with `isChoice`, which turns away dividers and indexes outside the list.
 */
#include "ui/design/MenuItems.h"

QVariantMap MenuItems::entry(const QString& text, const QVariant& value, bool checked)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("value"), value}, {QStringLiteral("checked"), checked}};
}

QVariantMap MenuItems::divider()
{
    return {{QStringLiteral("divider"), true}};
}

bool MenuItems::isChoice(const QVariantList& items, int index)
{
    return index >= 0 && index < items.size() && !items.at(index).toMap().value(QStringLiteral("divider")).toBool();
}

int MenuItems::step(const QVariantList& items, int from, int delta)
{
    const int count = int(items.size());
    if (count == 0 || delta == 0)
        return isChoice(items, from) ? from : -1;
    const int direction = delta > 0 ? 1 : -1;
    // A start outside the list becomes the slot before the first row or after the last, so one
    // move lands on an end row.
    int at = from < 0 || from >= count ? (direction > 0 ? -1 : count) : from;
    int found = -1;
    for (int moved = 0; moved < std::abs(delta); ++moved) {
        int next = at;
        for (int tries = 0; tries < count; ++tries) {
            // Adding the count keeps the remainder positive: back from row 0 of 5, -1 becomes 4.
            next = ((next + direction) % count + count) % count;
            if (isChoice(items, next))
                break;
        }
        if (!isChoice(items, next))
            return -1;
        found = at = next;
    }
    return found;
}

int MenuItems::start(const QVariantList& items)
{
    for (int i = 0; i < items.size(); ++i)
        if (isChoice(items, i) && items.at(i).toMap().value(QStringLiteral("checked")).toBool())
            return i;
    return step(items, -1, 1);
}
