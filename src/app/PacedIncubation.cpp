/*
 * Spends one slice of incubation time per granted turn and asks for another turn while objects
 * remain.
 */
#include "PacedIncubation.h"

PacedIncubation::PacedIncubation(std::chrono::milliseconds slice, QObject* parent)
    : QObject(parent), m_slice(slice), m_turn([this] { nextSlice(); })
{
}

void PacedIncubation::incubatingObjectCountChanged(int count)
{
    if (count > 0)
        m_turn.request();
}

void PacedIncubation::nextSlice()
{
    incubateFor(int(m_slice.count()));
    if (incubatingObjectCount() > 0)
        m_turn.request();
}
