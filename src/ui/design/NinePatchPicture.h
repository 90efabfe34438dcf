#pragma once

#include <QImage>

// A picture as a `NinePatchNode` shows it. A square one (2 * border + 1 device
// pixels on a side) is stretched over a shape: its corners as drawn, its edges and
// middle from the one pixel between them. Without a border it is shown whole, at
// its own size.
struct NinePatchPicture
{
    QImage image;
    int border = 0;
    // For an outline: how far in from the outer edge anything is drawn along the
    // sides, so that their pieces cover no more (0: the whole border).
    int depth = 0;

    // A transparent picture with this border.
    static NinePatchPicture blank(int border);
    // A picture shown as it is.
    static NinePatchPicture whole(QImage image) { return {std::move(image)}; }
    bool stretched() const { return border > 0; }
};
