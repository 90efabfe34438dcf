#pragma once

#include "ui/design/NinePatchNode.h"
#include "ui/design/PacerLink.h"

#include <QQuickItem>

// An item drawn as one picture laid once and shown through one `NinePatchNode`:
// subclasses say what picture to lay for their state (`frames`: one still picture,
// or one for each step of a pacer) and where it lies; the base makes the node,
// keeps the pictures and follows the pacer. The picture is drawn again only when a
// subclass says its look changed (`pictureChanged`) or the pixel ratio did, or when
// the item is shown again: while hidden it holds no nodes (the software renderer
// walks every node of the scene each frame, shown or not). A new size only moves
// the pieces, unless the picture is the item's size (`setSizedPicture`).
class PictureItem : public QQuickItem
{
    Q_OBJECT
public:
    explicit PictureItem(QQuickItem* parent = nullptr);

protected:
    // What the item shows at `scale` device pixels to a point: asked at each sync.
    virtual PictureFrames frames(qreal scale) const = 0;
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

    // Sets `field`; true when that changed it.
    template<typename T>
    static bool assign(T& field, const T& value)
    {
        if (field == value)
            return false;
        field = value;
        return true;
    }

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    PacerLink m_pacer;
    bool m_pictureChanged = true;
    bool m_sizedPicture = false;
};
