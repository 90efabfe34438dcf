#pragma once

#include "ui/design/Pacer.h"
#include "ui/design/SteppedTextures.h"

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
// out as each frame is drawn. A second picture of the same size can lie over it
// with a breath of its own: the two are laid together and shown through the one
// set of pieces, where two nodes would give the software renderer twice the
// pieces to walk and paint every frame. The breath is shown in steps, each laid
// once (`SteppedTextures`).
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
    // The picture over the first one and its opacities (a null image: none). Set
    // after `setPicture`, with the breath.
    void setOverlay(const QImage& over, qreal rest, qreal lit);
    // `over` at `overOpacity` laid on `under` at `underOpacity`, as painting them in
    // turn would (premultiplied pictures of one size).
    static QImage laid(const QImage& under, qreal underOpacity, const QImage& over, qreal overOpacity);

    void preprocess() override;

private:
    void show(QSGTexture* texture);
    void forgetLaid();
    void showOpacity();

    QQuickWindow* m_window;
    std::unique_ptr<QSGTexture> m_texture; // the picture as drawn
    SteppedTextures m_laid; // with an overlay
    QSGTexture* m_shown = nullptr;
    QImage m_under; // with an overlay: the picture beneath it
    QImage m_over;
    qreal m_overRest = 1;
    qreal m_overLit = 1;
    int m_border = 0;
    int m_depth = 0;
    std::array<QSGImageNode*, 8> m_edges{};
    QSGRectangleNode* m_middle = nullptr;
    PacerState m_breath;
    qreal m_rest = 1;
    qreal m_lit = 1;
};
