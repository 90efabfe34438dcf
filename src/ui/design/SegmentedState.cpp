/*
 * Holds the values, the selection and the hovered index, and works out the selected and the
 * highlighted segment from them at each read, so a setter has no derived state to update and only
 * emits changed(). Choosing emits a value and leaves m_selection alone.
 */
#include "ui/design/SegmentedState.h"

#include "ui/design/TabNavigation.h"

#include <algorithm>

void SegmentedState::setValues(const QVariantList& values)
{
    m_values = values;
    Q_EMIT changed();
}

void SegmentedState::setSelection(const QVariant& selection)
{
    m_selection = selection;
    Q_EMIT changed();
}

int SegmentedState::selectedIndex() const
{
    // Of equal values the first one counts as selected.
    for (qsizetype i = 0; i < m_values.size(); ++i)
        if (m_values.at(i) == m_selection)
            return int(i);
    return -1;
}

int SegmentedState::highlightedSegment() const
{
    return m_hovered == selectedIndex() ? -1 : m_hovered;
}

void SegmentedState::enter(int index)
{
    m_hovered = index;
    Q_EMIT changed();
}

void SegmentedState::leave(int index)
{
    if (m_hovered != index)
        return;
    m_hovered = -1;
    Q_EMIT changed();
}

void SegmentedState::choose(int index)
{
    if (index >= 0 && index < m_values.size())
        Q_EMIT chosen(m_values.at(index));
}

bool SegmentedState::stepByKey(int from, int key)
{
    const int target = TabNavigation::neighbourByKey(from, int(m_values.size()), key);
    if (target < 0)
        return false;
    // the selected value is not set again at an end: the caller may act on each choice
    if (target != selectedIndex())
        choose(target);
    // Also true when nothing was chosen, so the key counts as handled.
    return true;
}
