#pragma once

#include "ui/design/NinePatchPicture.h"
#include "ui/design/SteppedTextures.h"

#include <QSGOpacityNode>

#include <cmath>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

class QQuickWindow;
class QSGImageNode;
class QSGRectangleNode;

// What a picture item shows as the window draws: made by the item at each sync and
// read by its node as it draws each frame, maybe on a thread of its own, so it
// holds copies of all it reads.
struct PictureFrames
{
    // The picture of a frame.
    std::function<NinePatchPicture(qint64 frame)> draw;
    // The frame to show now; none: frame 0 always.
    std::function<qint64()> frame;
    // The node's opacity now; none: 1.
    std::function<qreal()> opacity;
    // Pictures alike by this key (and frame) are drawn once for every item
    // (`SharedPictures`); empty: each item draws its own.
    QString sharedAs;
    // The frames are the steps of a pacer (`SteppedTextures`): each is drawn once
    // and kept while the look holds. Otherwise a frame's picture is let go as the
    // next is shown.
    bool stepped = false;
    // The frame or the opacity can change before the next sync: both are worked
    // out again as each frame is drawn.
    bool moving = false;

    // One picture, at rest.
    static PictureFrames still(std::function<NinePatchPicture()> draw);
    // The picture of `frame`, shared as `sharedAs` says.
    NinePatchPicture drawn(qint64 frame) const;
};

// How a node's pieces lie, fixed for the node's life: a node of another layout is a
// new node, so that no piece is added under one already in the scene (the software
// renderer would not know where to draw it).
struct NinePatchLayout
{
    // A whole picture: shown in bands of at most this many device rows (0: one piece).
    int bandRows = 0;
    // A whole picture: centred in its place rather than from its top-left.
    bool centred = false;
    // Smooth (linear) sampling, for a picture not on whole pixels.
    bool smooth = false;
    // A whole picture: drawn over all of its place, scaled, rather than at its own
    // size (a smooth gradient drawn small).
    bool fitted = false;

    // Worked out from the picture: a stretched picture's middle, or none where it
    // is clear (an outline); a whole one's bands.
    bool stretched = true;
    bool middle = true;
    int bands = 1;

    NinePatchLayout of(const NinePatchPicture& picture) const;
    bool operator==(const NinePatchLayout&) const = default;
};

// A picture shown over a rectangle: a stretched one in nine pieces (its corners as
// drawn, its edges and middle stretched from the one pixel between the corners;
// without a middle the inside is left empty: an outline), a whole one at its own
// size. The picture is drawn once; a new size only moves the pieces. Its frames
// and opacity can follow a pacer, worked out as each frame is drawn (`preprocess`):
// a moving frame points the pieces at another texture and changes no item. A
// stretched picture's pieces follow the item onto whole device pixels as it moves
// or scales (worked out as each frame is drawn), so that they meet without a seam.
class NinePatchNode : public QSGOpacityNode
{
public:
    NinePatchNode(QQuickWindow* window, const NinePatchLayout& layout);
    ~NinePatchNode() override;

    const NinePatchLayout& layout() const { return m_layout; }

    // A frame and its picture.
    struct Drawn
    {
        qint64 frame = 0;
        NinePatchPicture picture;
    };

    // At sync: what to show and where. `outer` in the item's units; its edges go to
    // whole device pixels so that the pieces meet without a seam. `drawn`: the look
    // changed, and this is the picture of its frame now; every picture held goes.
    void set(PictureFrames frames, const QRectF& outer, qreal scale, std::optional<Drawn> drawn);

    void preprocess() override;

private:
    // Where the item's units fall on the window's device pixels along each axis
    // (device = units * scale + offset), for an item placed off whole pixels or
    // under a scale: a stretched picture's pieces meet on whole device pixels, where
    // the software renderer leaves a seam between pieces meeting inside a pixel.
    struct Grid
    {
        qreal sx = 1, dx = 0, sy = 1, dy = 0;

        // The nearest edge between device pixels, in the item's units.
        qreal x(qreal v) const { return (std::floor(v * sx + dx + 0.5) - dx) / sx; }
        qreal y(qreal v) const { return (std::floor(v * sy + dy + 0.5) - dy) / sy; }
        bool operator==(const Grid&) const = default;
    };
    // Worked out from the transforms above the node, as the window last synced them.
    Grid grid() const;

    void showNow(std::optional<Drawn> drawn);
    void show(const ShownPicture& picture);
    void place();
    void placeStretched();
    void placeWhole();

    QQuickWindow* m_window;
    NinePatchLayout m_layout;
    std::vector<QSGImageNode*> m_pieces;
    QSGRectangleNode* m_middle = nullptr;
    PictureFrames m_frames;
    QRectF m_outer;
    qreal m_scale = 1;
    ShownPicture m_picture; // the frame's picture, unless stepped
    SteppedTextures m_steps;
    const ShownPicture* m_shown = nullptr;
    qint64 m_frame = -1;
    std::tuple<QSize, int, int> m_placed; // the size, border and depth the pieces lie for
    Grid m_grid;
};
