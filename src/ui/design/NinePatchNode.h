#pragma once

#include "ui/design/Pacer.h"

#include <QImage>
#include <QSGOpacityNode>

#include <array>
#include <memory>

class QQuickWindow;
class QSGImageNode;
class QSGRectangleNode;
class QSGTexture;

// A square picture (2 * border + 1 device pixels on a side) and how much of each
// side holds a corner's worth; the rest is the middle pixel.
struct NinePatchPicture
{
    QImage image;
    int border = 0;
    // For an outline: how far in from the outer edge anything is drawn along the
    // sides, so that their pieces cover no more (0: the whole border).
    int depth = 0;

    // A transparent picture with this border.
    static NinePatchPicture blank(int border);
};

// A square picture shown over a rectangle in nine pieces: its corners as drawn,
// its edges and middle stretched from the one pixel between the corners. The
// picture is drawn once; a new size only moves the pieces. Without a middle the
// inside is left empty (an outline). Its opacity can breathe with a pacer, worked
// out as each frame is drawn.
class NinePatchNode : public QSGOpacityNode
{
public:
    NinePatchNode(QQuickWindow* window, bool withMiddle);
    ~NinePatchNode() override;

    void setPicture(QQuickWindow* window, const NinePatchPicture& picture);
    // `outer` in the item's units; its edges go to whole device pixels so that the
    // pieces meet without a seam.
    void setRect(const QRectF& outer, qreal scale);
    // rest, or while `breath` runs rest + (lit - rest) * its value
    void setBreath(const PacerState& breath, qreal rest, qreal lit);
    static qreal breathOpacity(const PacerState& breath, qreal rest, qreal lit);

    void preprocess() override;

private:
    std::unique_ptr<QSGTexture> m_texture;
    int m_border = 0;
    int m_depth = 0;
    std::array<QSGImageNode*, 8> m_edges{};
    QSGRectangleNode* m_middle = nullptr;
    PacerState m_breath;
    qreal m_rest = 1;
    qreal m_lit = 1;
};
