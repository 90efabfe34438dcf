#include "ui/design/PulseHalo.h"

#include "ui/design/ImagePainter.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtMath>

#include <array>
#include <cmath>
#include <memory>

namespace {

// The disc at each step of its pulse, grown and faded, is a picture of its own,
// drawn when first shown: a pulsing frame then only moves one image node and
// points it at another picture. Scaling and fading it through a transform and an
// opacity above it had the software renderer walk and work out that part of the
// scene again every frame.
class HaloNode : public QSGNode
{
public:
    // Finer than a pass's frames at the decorations' rate: no step shows.
    static constexpr int steps = 24;

    explicit HaloNode(QQuickWindow* window) : m_window(window), m_disc(window->createImageNode())
    {
        m_disc->setFiltering(QSGTexture::Linear);
        appendChildNode(m_disc);
    }

    void set(const QColor& color, const QRectF& rect, qreal scale, const PacerState& pulse)
    {
        // the pictures let go of only once the disc shows a new one
        std::array<std::unique_ptr<QSGTexture>, steps + 1> old;
        if (color != m_color || rect.size() != m_size || scale != m_scale) {
            old.swap(m_pictures);
            m_shown = -1;
        }
        m_color = color;
        m_size = rect.size();
        m_scale = scale;
        m_centre = rect.center();
        m_pulse = pulse;
        setFlag(UsePreprocess, pulse.running);
        m_moved = true;
        preprocess();
    }

    void preprocess() override
    {
        const int step = int(std::lround(PulseHalo::grown(m_pulse) * steps));
        if (step == m_shown && !m_moved)
            return;
        m_moved = false;
        const qreal grown = qreal(step) / steps;
        std::unique_ptr<QSGTexture>& picture = m_pictures[step];
        if (!picture)
            picture.reset(m_window->createTextureFromImage(drawn(grown)));
        const QSizeF size = QSizeF(picture->textureSize()) / m_scale;
        m_disc->setTexture(picture.get());
        m_disc->setRect(QRectF(m_centre - QPointF(size.width(), size.height()) / 2, size));
        m_shown = step;
    }

private:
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
    std::array<std::unique_ptr<QSGTexture>, steps + 1> m_pictures;
    int m_shown = -1;
    bool m_moved = false;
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
