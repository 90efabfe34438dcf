#pragma once

#include "ui/design/NinePatchNode.h"

#include <QQuickItem>

// An item drawn as one picture shown in nine pieces (`NinePatchNode`) around its
// shape, the item's size: subclasses say what the picture is and where its outer
// edge lies. The picture is drawn again only when they say it changed or the pixel
// ratio does, or when the item is shown again: while hidden it holds no nodes. A new
// size only moves the pieces.
class NinePatchItem : public QQuickItem
{
    Q_OBJECT
public:
    NinePatchItem(bool withMiddle, QQuickItem* parent);

protected:
    virtual NinePatchPicture picture(qreal scale) const = 0;
    // The picture's outer edge, in the item's units.
    virtual QRectF outer() const = 0;
    // False while there is nothing to show.
    virtual bool shows() const { return true; }

    // Anything more the node holds (its breathing), set at each sync.
    virtual void syncNode(NinePatchNode& node) const { Q_UNUSED(node); }

    // The picture is to be drawn again at the next frame.
    void pictureChanged();
    // Sets `field`; true when that changed it.
    template<typename T>
    static bool assign(T& field, const T& value)
    {
        if (field == value)
            return false;
        field = value;
        return true;
    }

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) final;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    bool m_withMiddle;
    bool m_pictureChanged = true;
};
