#pragma once

#include "ui/design/NinePatchPicture.h"

#include <QColor>
#include <QSGTexture>

#include <array>
#include <functional>
#include <memory>

class QQuickWindow;

// A picture made a texture, with what the pieces showing it need to know of it.
struct ShownPicture
{
    std::unique_ptr<QSGTexture> texture;
    QSize size;
    int border = 0;
    int depth = 0;
    QColor middle; // a stretched picture's middle pixel

    static ShownPicture of(QQuickWindow* window, const NinePatchPicture& picture);
};

// A decoration's pictures at each step of its pacer, each drawn when first shown
// and kept while its node lives: a moving frame then only points the node at
// another texture, where making one every frame cost more than the frame's
// drawing. Finer than a frame's change at the decorations' rate: no step shows.
class SteppedTextures
{
public:
    static constexpr int steps = 24;

    // The step nearest `value` (0 → 1), and the value a step stands for.
    static int stepOf(qreal value);
    static qreal valueOf(int step) { return qreal(step) / steps; }

    // The picture of `step`, drawn by `draw` when first asked.
    const ShownPicture& at(QQuickWindow* window, int step, const std::function<NinePatchPicture(int step)>& draw);
    bool holds(const QSGTexture* texture) const;
    // Lets go of every picture: once no node shows one of them.
    void clear();

private:
    std::array<ShownPicture, steps + 1> m_pictures;
};
