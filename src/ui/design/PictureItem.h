#pragma once

#include "ui/design/NinePatchNode.h"
#include "ui/design/PacerLink.h"

#include <QList>
#include <QQuickItem>
#include <QString>

#include <utility>

// An item drawn as pictures laid once and shown through `NinePatchNode`s: most
// show one (subclasses say what picture to lay for their state, `frames`: one still
// picture, or one for each step of a pacer, and where it lies); a layered one says
// which pieces it shows (`pieces`), each drawn again only when its look changes.
// The base makes the nodes, keeps the pictures and follows the pacer. The picture is drawn again only when a
// subclass says its look changed (`pictureChanged`) or the pixel ratio did, or when
// the item is shown again: while hidden it holds no nodes (the software renderer
// walks every node of the scene each frame, shown or not). A new size only moves
// the pieces, unless the picture is the item's size (`setSizedPicture`).
class PictureItem : public QQuickItem
{
    Q_OBJECT
public:
    explicit PictureItem(QQuickItem* parent = nullptr);

    // One picture of a layered item's.
    struct Piece
    {
        // What it is: a node of its own for each name.
        QString name;
        // It is drawn again when this changes (or the pixel ratio does).
        QString look;
        PictureFrames frames;
        // Where it lies, in the item's units.
        QRectF outer;
        NinePatchLayout layout;
    };

protected:
    // What the item shows at `scale` device pixels to a point: asked at each sync.
    virtual PictureFrames frames(qreal) const { return {}; }
    // A layered item's pieces, beneath first, at `scale`: asked at each sync. Pieces
    // that come or go make the nodes anew, so that none is added under one already
    // in the scene. By default the one picture of `frames`.
    virtual QList<Piece> pieces(qreal scale) const;
    // Where the picture lies, in the item's units: a stretched one over all of it,
    // a whole one from its top-left (or centred in it).
    virtual QRectF outer() const { return boundingRect(); }
    // False while there is nothing to show.
    virtual bool shows() const { return true; }
    // How a whole picture's pieces lie.
    virtual NinePatchLayout layout() const { return {}; }

    // The picture is to be drawn again at the next frame.
    void pictureChanged();
    // The picture is drawn at the item's size: a new size draws it again.
    void setSizedPicture(bool sized) { m_sizedPicture = sized; }

    // The pacer the node follows as it draws: a tick only asks the window for a
    // frame; a start, a stop or a new period syncs the node and calls `pacerChanged`.
    Pacer* pacer() const { return m_pacer.pacer(); }
    void setPacer(Pacer* pacer) { m_pacer.set(pacer); }
    PacerState pacerState() const { return m_pacer.state(); }
    virtual void pacerChanged() {}

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    QSGNode* layeredNode(QSGNode* old, QQuickWindow* view, qreal scale, const QList<Piece>& pieces);

    PacerLink m_pacer;
    bool m_pictureChanged = true;
    // A layered item's pieces in its node: their names and the looks drawn.
    QList<std::pair<QString, QString>> m_made;
    bool m_sizedPicture = false;
};
