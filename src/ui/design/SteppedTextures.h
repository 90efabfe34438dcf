#pragma once

#include <QImage>
#include <QSGTexture>

#include <array>
#include <functional>
#include <memory>

class QQuickWindow;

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

    // The texture of `step`, drawn by `draw` at that step's value when first asked.
    QSGTexture* at(QQuickWindow* window, int step, const std::function<QImage(qreal value)>& draw);
    bool holds(const QSGTexture* texture) const;
    // Lets go of every picture: once no node shows one of them.
    void clear();

private:
    std::array<std::unique_ptr<QSGTexture>, steps + 1> m_textures;
};
