#include "ui/design/PulseHalo.h"

#include "ui/design/ImagePainter.h"
#include "ui/design/SteppedTextures.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtMath>

#include <utility>

namespace {

// The disc grown and faded at each step of its pulse is a picture of its own
// (`SteppedTextures`): a pulsing frame only moves one image node and points it at
// another picture. Scaling and fading it through a transform and an opacity above
// it had the software renderer walk and work out that part of the scene again
// every frame.
class HaloNode : public QSGNode
{
public:
    explicit HaloNode(QQuickWindow* window) : m_window(window), m_disc(window->createImageNode())
    {
        m_disc->setFiltering(QSGTexture::Linear);
        appendChildNode(m_disc);
    }

    void set(const QColor& color, const QRectF& rect, qreal scale, const PacerState& pulse)
    {
        // the pictures let go of only once the disc shows a new one
        SteppedTextures old;
        if (color != m_color || rect.size() != m_size || scale != m_scale)
            std::swap(old, m_pictures);
        m_color = color;
        m_size = rect.size();
        m_scale = scale;
        m_centre = rect.center();
        m_pulse = pulse;
        setFlag(UsePreprocess, pulse.running);
        show(stepNow());
    }

    void preprocess() override
    {
        if (const int step = stepNow(); step != m_shown)
            show(step);
    }

private:
    int stepNow() const { return SteppedTextures::stepOf(PulseHalo::grown(m_pulse)); }

    void show(int step)
    {
        QSGTexture* picture = m_pictures.at(m_window, step, [this](qreal grown) { return drawn(grown); });
        const QSizeF size = QSizeF(picture->textureSize()) / m_scale;
        m_disc->setTexture(picture);
        m_disc->setRect(QRectF(m_centre - QPointF(size.width(), size.height()) / 2, size));
        m_shown = step;
    }

    // The disc at its size and fade `grown` of the way, centred in whole pixels.
    QImage drawn(qreal grown) const
    {
        const QSizeF disc = m_size * (1 + (PulseHalo::largest - 1) * grown) * m_scale;
        QImage image(qCeil(disc.width()), qCeil(disc.height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        ImagePainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.setOpacity(PulseHalo::restOpacity * (1 - grown));
        painter.drawEllipse(QRectF(QPointF((image.width() - disc.width()) / 2, (image.height() - disc.height()) / 2),
                                   disc));
        return image;
    }

    QQuickWindow* m_window;
    QSGImageNode* m_disc;
    SteppedTextures m_pictures;
    int m_shown = -1;
    QColor m_color;
    QSizeF m_size;
    qreal m_scale = 1;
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
    return restOpacity * (1 - grown(m_pulse.state()));
}

void PulseHalo::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* PulseHalo::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<HaloNode*>(old);
    if (width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    QQuickWindow* view = window();
    if (!node)
        node = new HaloNode(view);
    node->set(m_color, boundingRect(), view->effectiveDevicePixelRatio(), m_pulse.state());
    return node;
}
