/*
 * Decides at each sync which nodes and pictures can be kept. Changes of look, size, pixel ratio or
 * visibility only mark the picture stale or ask for an update; `updatePaintNode` then does the
 * work and clears the mark. A single unnamed piece becomes one `NinePatchNode`, anything else a
 * root with one child per piece, in the order recorded in `m_made`.
 */
#include "ui/design/PictureItem.h"

#include <QQuickWindow>

PictureItem::PictureItem(QQuickItem* parent) : QQuickItem(parent), m_pacer(this, [this] { pacerChanged(); })
{
    // Without this flag the scene graph never calls `updatePaintNode`.
    setFlag(ItemHasContents);
}

void PictureItem::pictureChanged()
{
    m_pictureChanged = true;
    update();
}

void PictureItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move is left to the item's own transform.
    if (newGeometry.size() == oldGeometry.size())
        return;
    if (m_sizedPicture)
        m_pictureChanged = true;
    update();
}

void PictureItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemDevicePixelRatioHasChanged)
        pictureChanged();
    // Hidden, its next sync lets the pieces go, and shown again it draws its picture
    // anew. Where the window does not sync an item hidden through its parent (OpenGL),
    // the pieces stay until it shows again: they are drawn anew then all the same.
    if (change == ItemVisibleHasChanged) {
        if (!data.boolValue)
            m_pictureChanged = true;
        update();
    }
    QQuickItem::itemChange(change, data);
}

QList<PictureItem::Piece> PictureItem::pieces(qreal scale) const
{
    if (!shows())
        return {};
    return {Piece{{}, {}, frames(scale), outer(), layout()}};
}

QSGNode* PictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    QQuickWindow* view = window();
    const qreal scale = view->effectiveDevicePixelRatio();
    const QList<Piece> pieces = isVisible() && width() > 0 && height() > 0 ? this->pieces(scale) : QList<Piece>{};
    if (pieces.isEmpty()) {
        // The old node is this method's to delete once it returns null. The mark and the emptied
        // list make the next shown sync draw everything anew.
        delete old;
        m_pictureChanged = true;
        m_made.clear();
        return nullptr;
    }
    if (pieces.size() > 1 || !pieces.front().name.isEmpty())
        return layeredNode(old, view, scale, pieces);
    const Piece& piece = pieces.front();
    // The cast relies on `old` having been made by this single-piece path.
    auto* node = static_cast<NinePatchNode*>(old);
    PictureFrames frames = piece.frames;
    std::optional<NinePatchNode::Drawn> drawn;
    if (!node || m_pictureChanged) {
        // A still picture has no `frame` function and counts as frame 0.
        const qint64 frame = frames.frame ? frames.frame() : 0;
        drawn = NinePatchNode::Drawn{frame, frames.drawn(frame)};
        const NinePatchLayout layout = piece.layout.of(drawn->picture);
        // A node takes its layout when constructed, so another layout needs a new node.
        if (node && node->layout() != layout) {
            delete node;
            node = nullptr;
        }
        if (!node)
            node = new NinePatchNode(view, layout);
        m_pictureChanged = false;
    }
    // `drawn` is empty when the picture is still good; the place and scale are passed on
    // regardless.
    node->set(std::move(frames), piece.outer, scale, std::move(drawn));
    return node;
}

QSGNode* PictureItem::layeredNode(QSGNode* old, QQuickWindow* view, qreal scale, const QList<Piece>& pieces)
{
    // Each piece's picture, drawn where its look changed; its layout follows from it.
    QList<std::optional<NinePatchNode::Drawn>> drawn(pieces.size());
    QList<NinePatchLayout> layouts(pieces.size());
    bool same = old && m_made.size() == pieces.size();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        const bool made = same && m_made[i].first == piece.name;
        // One mismatch carries on to all later pieces: with a, b, c made and a, x, c wanted, x and
        // c are drawn here and a is left for the rebuild below.
        same = made;
        if (!made || m_pictureChanged || m_made[i].second != piece.look) {
            const qint64 frame = piece.frames.frame ? piece.frames.frame() : 0;
            drawn[i] = NinePatchNode::Drawn{frame, piece.frames.drawn(frame)};
            layouts[i] = piece.layout.of(drawn[i]->picture);
        }
    }
    QSGNode* root = old;
    if (root) {
        qsizetype i = 0;
        // Children and pieces are walked in step. A piece that was not redrawn keeps its layout,
        // so only redrawn ones are compared.
        for (QSGNode* child = root->firstChild(); same && child; child = child->nextSibling(), ++i)
            same = !drawn[i] || static_cast<NinePatchNode*>(child)->layout() == layouts[i];
    }
    if (!same) {
        // Deleting the root takes its children along, so the pieces skipped above, such as a, lose
        // their pictures and must be drawn now.
        delete root;
        root = new QSGNode;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (!drawn[i]) {
                const qint64 frame = pieces[i].frames.frame ? pieces[i].frames.frame() : 0;
                drawn[i] = NinePatchNode::Drawn{frame, pieces[i].frames.drawn(frame)};
                layouts[i] = pieces[i].layout.of(drawn[i]->picture);
            }
            root->appendChildNode(new NinePatchNode(view, layouts[i]));
        }
    }
    // Recorded again in child order, because the next sync compares names and looks by index.
    m_made.clear();
    qsizetype i = 0;
    for (QSGNode* child = root->firstChild(); child; child = child->nextSibling(), ++i) {
        const Piece& piece = pieces[i];
        static_cast<NinePatchNode*>(child)->set(piece.frames, piece.outer, scale, std::move(drawn[i]));
        m_made.append({piece.name, piece.look});
    }
    m_pictureChanged = false;
    return root;
}
