#include "ui/design/PulseHalo.h"

#include "ui/design/ImagePainter.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTexture>
#include <QSGTransformNode>
#include <QtMath>

#include <memory>

namespace {

// Scales its disc about the item's centre and fades it as the pulse goes on,
// worked out at each frame.
class HaloNode : public QSGTransformNode
{
public:
    explicit HaloNode(QQuickWindow* window) : m_disc(window->createImageNode())
    {
        m_disc->setFiltering(QSGTexture::Linear);
        m_fade.appendChildNode(m_disc);
        appendChildNode(&m_fade);
    }
    ~HaloNode() override { removeChildNode(&m_fade); }

    void setPicture(QQuickWindow* window, const QImage& image)
    {
        m_texture.reset(window->createTextureFromImage(image));
        m_disc->setTexture(m_texture.get());
    }

    void setGeometry(const QRectF& rect, const PacerState& pulse)
    {
        m_centre = rect.center();
        // drawn at its largest, scaled down: the grown halo stays sharp
        const QSizeF size = rect.size() * PulseHalo::largest;
        m_disc->setRect(QRectF(m_centre - QPointF(size.width(), size.height()) / 2, size));
        m_pulse = pulse;
        setFlag(UsePreprocess, pulse.running);
        preprocess();
    }

    void preprocess() override
    {
        const qreal grown = PulseHalo::grown(m_pulse);
        const qreal scale = (1 + (PulseHalo::largest - 1) * grown) / PulseHalo::largest;
        QMatrix4x4 matrix;
        matrix.translate(float(m_centre.x()), float(m_centre.y()));
        matrix.scale(float(scale), float(scale));
        matrix.translate(float(-m_centre.x()), float(-m_centre.y()));
        if (matrix != this->matrix())
            setMatrix(matrix);
        m_fade.setOpacity(0.8 * (1 - grown));
    }

private:
    QSGOpacityNode m_fade;
    QSGImageNode* m_disc;
    std::unique_ptr<QSGTexture> m_texture;
    QPointF m_centre;
    PacerState m_pulse;
};

} // namespace

PulseHalo::PulseHalo(QQuickItem* parent) : QQuickItem(parent), m_pulse(this, [this] { Q_EMIT changed(); })
{
    setFlag(ItemHasContents);
}

void PulseHalo::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_pictureChanged = true;
    update();
    Q_EMIT changed();
}

void PulseHalo::setPulse(Pacer* pulse)
{
    m_pulse.set(pulse);
}

qreal PulseHalo::grown(const PacerState& pulse)
{
    if (!pulse.running)
        return 0; // back to rest whenever it stops
    const qreal value = pulse.value();
    return 1 - (1 - value) * (1 - value);
}

qreal PulseHalo::shownScale() const
{
    return 1 + (largest - 1) * grown(m_pulse.state());
}

qreal PulseHalo::shownOpacity() const
{
    return 0.8 * (1 - grown(m_pulse.state()));
}

void PulseHalo::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        m_pictureChanged = true;
        update();
    }
}

QSGNode* PulseHalo::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<HaloNode*>(old);
    if (width() <= 0 || height() <= 0) {
        delete node;
        m_pictureChanged = true;
        return nullptr;
    }
    QQuickWindow* view = window();
    if (!node) {
        node = new HaloNode(view);
        m_pictureChanged = true;
    }
    if (m_pictureChanged) {
        const qreal scale = view->effectiveDevicePixelRatio() * largest;
        QImage image(qCeil(width() * scale), qCeil(height() * scale), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            ImagePainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_color);
            painter.drawEllipse(QRectF(0, 0, image.width(), image.height()));
        }
        node->setPicture(view, image);
        m_pictureChanged = false;
    }
    node->setGeometry(boundingRect(), m_pulse.state());
    return node;
}
