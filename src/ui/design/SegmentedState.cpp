#include "ui/design/SegmentedState.h"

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

void SegmentedState::chooseNeighbour(int step)
{
    if (m_values.isEmpty() || step == 0)
        return;
    const int current = selectedIndex();
    const int last = int(m_values.size()) - 1;
    const int target = current < 0 ? (step > 0 ? 0 : last) : std::clamp(current + step, 0, last);
    if (target != current)
        choose(target);
}
