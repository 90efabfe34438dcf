/*
 * Places secondary windows: centred does the rectangle arithmetic, and the other two methods feed
 * it live window and screen geometry and apply what it returns.
 */
#include "WindowPlacement.h"

#include <QScreen>

#include <algorithm>

QRect WindowPlacement::centred(QSize size, const QRect& over, const QRect& usable)
{
    QRect placed(QPoint(), size);
    placed.moveCenter(over.center());
    // Left and top are corrected last, so they win when the window is too large: 1000 wide in an
    // area from 0 to 800, it is first pushed to -200, then back to 0.
    if (placed.right() > usable.right())
        placed.moveRight(usable.right());
    if (placed.bottom() > usable.bottom())
        placed.moveBottom(usable.bottom());
    if (placed.left() < usable.left())
        placed.moveLeft(usable.left());
    if (placed.top() < usable.top())
        placed.moveTop(usable.top());
    return placed;
}

void WindowPlacement::centreOver(QWindow* window, QWindow* over) const
{
    if (!window || !over)
        return;
    QScreen* screen = over->screen();
    window->setScreen(screen);
    // Without a screen, the owner's own rectangle serves as the limit.
    const QRect usable = screen ? screen->availableGeometry() : over->geometry();
    window->setPosition(centred(window->size(), over->geometry(), usable).topLeft());
}

void WindowPlacement::resizeAroundMiddle(QWindow* window, int height) const
{
    if (!window)
        return;
    const QRect usable = window->screen() ? window->screen()->availableGeometry() : window->geometry();
    const QSize size(window->width(), std::min(height, usable.height()));
    window->setGeometry(centred(size, window->geometry(), usable));
}
