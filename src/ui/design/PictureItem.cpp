#include "ui/design/PictureItem.h"

#include <QQuickWindow>

PictureItem::PictureItem(QQuickItem* parent) : QQuickItem(parent), m_pacer(this, [this] { pacerChanged(); })
{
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

QSGNode* PictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<NinePatchNode*>(old);
    if (!isVisible() || !shows() || width() <= 0 || height() <= 0) {
        delete node;
        m_pictureChanged = true;
        return nullptr;
    }
    QQuickWindow* view = window();
    const qreal scale = view->effectiveDevicePixelRatio();
    PictureFrames frames = this->frames(scale);
    std::optional<NinePatchNode::Drawn> drawn;
    if (!node || m_pictureChanged) {
        const qint64 frame = frames.frame ? frames.frame() : 0;
        drawn = NinePatchNode::Drawn{frame, frames.drawn(frame)};
        const NinePatchLayout pieces = layout().of(drawn->picture);
        if (node && node->layout() != pieces) {
            delete node;
            node = nullptr;
        }
        if (!node)
            node = new NinePatchNode(view, pieces);
        m_pictureChanged = false;
    }
    node->set(std::move(frames), outer(), scale, std::move(drawn));
    return node;
}
