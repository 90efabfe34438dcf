#include "ui/design/HoverCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QList>

namespace {

// The cursors the hovered views asked for, newest last. The pointer enters the
// next view before it leaves the previous one, so a view must be able to give
// back its own entry from under another's: the application's override stack
// only pops its top. It holds one entry for all of these, showing the newest.
struct Entry
{
    const HoverCursor* owner;
    Qt::CursorShape shape;
};
QList<Entry> hoverCursors;

void push(const HoverCursor* owner, Qt::CursorShape shape)
{
    hoverCursors.append({owner, shape});
    if (hoverCursors.size() == 1)
        QGuiApplication::setOverrideCursor(QCursor(shape));
    else
        QGuiApplication::changeOverrideCursor(QCursor(shape));
}

void pop(const HoverCursor* owner)
{
    const auto it =
        std::find_if(hoverCursors.begin(), hoverCursors.end(), [&](const Entry& e) { return e.owner == owner; });
    if (it == hoverCursors.end())
        return;
    const bool wasShown = it + 1 == hoverCursors.end();
    hoverCursors.erase(it);
    if (hoverCursors.isEmpty())
        QGuiApplication::restoreOverrideCursor();
    else if (wasShown)
        QGuiApplication::changeOverrideCursor(QCursor(hoverCursors.last().shape));
}

} // namespace

HoverCursor::~HoverCursor()
{
    // a view removed while hovered gives back its cursor, once
    if (m_pushed)
        pop(this);
}

void HoverCursor::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    setPushed(hovered && m_enabled);
    Q_EMIT hoveredChanged();
}

void HoverCursor::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
}

void HoverCursor::setCursorShape(Qt::CursorShape shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    Q_EMIT cursorShapeChanged();
}

void HoverCursor::setPushed(bool pushed)
{
    if (pushed == m_pushed)
        return;
    if (pushed)
        push(this, m_shape);
    else
        pop(this);
    m_pushed = pushed;
    Q_EMIT pushedChanged();
}
