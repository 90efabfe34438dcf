/*
 * Shows a picture through scene graph nodes: a stretched one as eight textured pieces around a
 * plain coloured middle, a whole one as one or more bands. `NinePatchLayout::of` settles the
 * pieces from the picture, and the constructor makes them once. At sync `set` stores the frames
 * and the place; between syncs `preprocess` picks up a new frame or a moved grid. Both go through
 * `showNow`, which chooses the texture, and `place`, which lays the pieces.
 */
#include "ui/design/NinePatchNode.h"

#include "ui/design/SharedPictures.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include <algorithm>
#include <cmath>
#include <tuple>

NinePatchPicture NinePatchPicture::blank(int border)
{
    // Two corners and the one pixel between them that gets stretched: a border of 8 makes a side
    // of 17.
    const int side = 2 * border + 1;
    NinePatchPicture picture{QImage(side, side, QImage::Format_ARGB32_Premultiplied), border};
    // A new QImage holds uninitialised pixels, so it has to be cleared before anything is painted
    // over it.
    picture.image.fill(Qt::transparent);
    return picture;
}

PictureFrames PictureFrames::still(std::function<NinePatchPicture()> draw)
{
    PictureFrames frames;
    frames.draw = [draw = std::move(draw)](qint64) { return draw(); };
    return frames;
}

NinePatchPicture PictureFrames::drawn(qint64 frame) const
{
    if (sharedAs.isEmpty())
        return draw(frame);
    // The frame number is part of the key, or every frame of one look would come back as the first
    // one drawn.
    return SharedPictures::picture(sharedAs + QStringLiteral(" #%1").arg(frame), [&] { return draw(frame); });
}

NinePatchLayout NinePatchLayout::of(const NinePatchPicture& picture) const
{
    NinePatchLayout layout = *this;
    // A null image counts as not stretched, so the test below never reads a pixel from it.
    layout.stretched = picture.stretched() && !picture.image.isNull();
    // an outline's middle is clear: nothing to fill
    layout.middle = layout.stretched && qAlpha(picture.image.pixel(picture.border, picture.border)) > 0;
    const int rows = picture.image.height();
    // Rounded up: 250 rows in bands of 100 make 3. At least one piece is kept, even for an empty
    // image.
    layout.bands = layout.stretched || fitted || bandRows <= 0 ? 1 : std::max(1, (rows + bandRows - 1) / bandRows);
    return layout;
}

NinePatchNode::NinePatchNode(QQuickWindow* window, const NinePatchLayout& layout) : m_window(window), m_layout(layout)
{
    // The ninth cell is the middle, a colour rectangle that needs no texture.
    const int pieces = layout.stretched ? 8 : layout.bands;
    for (int i = 0; i < pieces; ++i) {
        QSGImageNode* piece = window->createImageNode();
        piece->setFiltering(layout.smooth ? QSGTexture::Linear : QSGTexture::Nearest);
        appendChildNode(piece);
        m_pieces.push_back(piece);
    }
    if (layout.middle) {
        m_middle = window->createRectangleNode();
        appendChildNode(m_middle);
    }
}

NinePatchNode::~NinePatchNode() = default;

void NinePatchNode::set(PictureFrames frames, const QRectF& outer, qreal scale, std::optional<Drawn> drawn)
{
    m_frames = std::move(frames);
    m_outer = outer;
    m_scale = scale;
    m_grid = grid();
    // The scene graph calls `preprocess` only on nodes with this flag. A whole picture at rest
    // does without it, as its placing does not use the grid.
    setFlag(UsePreprocess, m_frames.moving || m_layout.stretched);
    // May place the pieces itself, so the place, scale and grid are set before it. The call after
    // it is still needed when only the place changed and the picture did not.
    showNow(std::move(drawn));
    place();
}

void NinePatchNode::preprocess()
{
    if (m_frames.moving)
        showNow(std::nullopt);
    // An ancestor can move without a sync of this item, so the grid is compared at each frame.
    if (const Grid now = grid(); now != m_grid) {
        m_grid = now;
        place();
    }
}

NinePatchNode::Grid NinePatchNode::grid() const
{
    QTransform toWindow;
    for (const QSGNode* node = parent(); node; node = node->parent()) {
        // Going up the tree, each ancestor's matrix is applied after those below it.
        if (node->type() == QSGNode::TransformNodeType)
            toWindow = toWindow * static_cast<const QSGTransformNode*>(node)->matrix().toTransform();
    }
    // turned or skewed: no pixel grid to follow
    if (toWindow.type() > QTransform::TxScale)
        return {m_scale, 0, m_scale, 0};
    // An item at x 10.3 under scale 1.5 has offset 15.45: its left edge rounds to device pixel 15,
    // which is -0.3 in the item's units.
    return {toWindow.m11() * m_scale, toWindow.dx() * m_scale, toWindow.m22() * m_scale, toWindow.dy() * m_scale};
}

void NinePatchNode::showNow(std::optional<Drawn> drawn)
{
    // Set before the early return below, so that the opacity can change while the frame stays the
    // same.
    setOpacity(m_frames.opacity ? m_frames.opacity() : 1);
    const qint64 frame = drawn ? drawn->frame : m_frames.frame ? m_frames.frame() : 0;
    if (!drawn && frame == m_frame && m_shown)
        return;
    m_frame = frame;
    // A picture handed in is moved out, so this can give it only once.
    const auto draw = [&](qint64 f) { return drawn ? std::move(drawn->picture) : m_frames.drawn(f); };
    // the pieces let go of the old textures before they go
    ShownPicture old = std::move(m_picture);
    SteppedTextures oldSteps;
    // Kept steps go when the look changed or the frames no longer step; otherwise they stay for
    // reuse.
    if (drawn || !m_frames.stepped)
        std::swap(oldSteps, m_steps);
    if (m_frames.stepped) {
        show(m_steps.at(m_window, int(frame), draw));
    } else {
        m_picture = ShownPicture::of(m_window, draw(frame));
        show(m_picture);
    }
}

void NinePatchNode::show(const ShownPicture& picture)
{
    // Only the address is kept, so the picture must stay alive while it is shown.
    m_shown = &picture;
    for (QSGImageNode* piece : m_pieces)
        piece->setTexture(picture.texture.get());
    if (m_middle)
        m_middle->setColor(picture.middle);
    // pictures of one size lie alike: a breath only points the pieces at another
    const std::tuple placed{picture.size, picture.border, picture.depth};
    if (placed != m_placed) {
        m_placed = placed;
        place();
    }
}

void NinePatchNode::place()
{
    if (!m_shown)
        return;
    if (m_layout.stretched)
        placeStretched();
    else
        placeWhole();
}

void NinePatchNode::placeWhole()
{
    const QSize size = m_shown->size;
    // `of` gives a fitted picture a single band, so the front piece is the only one.
    if (m_layout.fitted) {
        m_pieces.front()->setSourceRect(QRectF(QPointF(0, 0), QSizeF(size)));
        m_pieces.front()->setRect(m_outer);
        return;
    }
    // The image is in device pixels: 300 of them at scale 1.5 cover 200 units.
    const QSizeF shown = QSizeF(size) / m_scale;
    const QPointF at =
        m_layout.centred ? m_outer.center() - QPointF(shown.width(), shown.height()) / 2 : m_outer.topLeft();
    const int rows = m_layout.bandRows > 0 ? m_layout.bandRows : size.height();
    int top = 0;
    for (QSGImageNode* piece : m_pieces) {
        // The last band takes what is left: 250 rows in bands of 100 give 100, 100 and 50. A band
        // past the end gets height 0 rather than a negative one.
        const int height = std::max(0, std::min(rows, size.height() - top));
        piece->setSourceRect(QRectF(0, top, size.width(), height));
        piece->setRect(QRectF(at.x(), at.y() + top / m_scale, shown.width(), height / m_scale));
        top += height;
    }
}

void NinePatchNode::placeStretched()
{
    const qreal scale = m_scale;
    const QRectF& outer = m_outer;
    const int border = m_shown->border;
    const int depth = m_shown->depth;
    const Grid& g = m_grid;
    const QRectF rect(QPointF(g.x(outer.left()), g.y(outer.top())), QPointF(g.x(outer.right()), g.y(outer.bottom())));
    // a shape too small for two corners shows what fits of them
    const qreal corner = border / scale;
    // With border 8 and scale 2 a corner is 4 units; a shape 6 wide leaves 3 for each, which is 6
    // device pixels.
    const qreal bx = std::floor(std::min(corner, rect.width() / 2) * scale + 0.5) / scale;
    const qreal by = std::floor(std::min(corner, rect.height() / 2) * scale + 0.5) / scale;
    const qreal xs[] = {rect.left(), g.x(rect.left() + bx), g.x(rect.right() - bx), rect.right()};
    const qreal ys[] = {rect.top(), g.y(rect.top() + by), g.y(rect.bottom() - by), rect.bottom()};
    const int side = 2 * border + 1;
    const int cx = int(std::lround(bx * scale));
    const int cy = int(std::lround(by * scale));
    // Source ranges in image pixels, cut from the inner side of a corner that does not fit: for 6
    // of 8 pixels they are 0 to 6, 8 to 9 and 11 to 17.
    const QPair<int, int> columns[] = {{0, cx}, {border, border + 1}, {side - cx, side}};
    const QPair<int, int> rows[] = {{0, cy}, {border, border + 1}, {side - cy, side}};
    int piece = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            QRectF target(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            if (row == 1 && column == 1) {
                if (m_middle)
                    m_middle->setRect(target);
                continue;
            }
            QRectF source(QPointF(columns[column].first, rows[row].first),
                          QPointF(columns[column].second, rows[row].second));
            // a side of an outline: only as deep as its drawing
            if ((row == 1) != (column == 1) && depth < border) {
                const bool across = column == 1; // the top or the bottom side
                // With border 12, depth 4 and scale 2, the top side takes 4 source rows over 2
                // units. The outer edge stays put and the inner one moves.
                const qreal deep = std::min<qreal>(depth, across ? source.height() : source.width());
                const bool near = across ? row == 0 : column == 0;
                if (across && near) {
                    target.setBottom(g.y(target.top() + deep / scale));
                    source.setBottom(source.top() + deep);
                } else if (across) {
                    target.setTop(g.y(target.bottom() - deep / scale));
                    source.setTop(source.bottom() - deep);
                } else if (near) {
                    target.setRight(g.x(target.left() + deep / scale));
                    source.setRight(source.left() + deep);
                } else {
                    target.setLeft(g.x(target.right() - deep / scale));
                    source.setLeft(source.right() - deep);
                }
            }
            // Counted apart from the cells, since the middle was skipped above and has no image
            // piece.
            QSGImageNode* edge = m_pieces[piece++];
            edge->setRect(target);
            edge->setSourceRect(source);
        }
    }
}
