/*
 * Counts `made` up by one for each turn granted, and each turn asks for the next until `count` is
 * reached.
 */
#include "ui/design/PacedParts.h"

PacedParts::PacedParts(QObject* parent) : QObject(parent), m_turn([this] { next(); }) {}

void PacedParts::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    Q_EMIT countChanged();
    // `done` depends on the count too and notifies through this signal.
    Q_EMIT madeChanged();
    // Raising a finished count from 3 to 5 resumes with part 4.
    if (m_complete && !done())
        m_turn.request();
}

void PacedParts::setWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    m_window = window;
    m_turn.followFrames(window);
    Q_EMIT windowChanged();
}

void PacedParts::componentComplete()
{
    // none in the page's own turn, which is long enough with the page's frame
    m_complete = true;
    if (!done())
        m_turn.request();
}

void PacedParts::next()
{
    ++m_made;
    Q_EMIT madeChanged();
    if (!done())
        m_turn.request();
}
