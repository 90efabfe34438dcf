#include "ui/design/SoftShadow.h"

#include "ui/design/SetIfChanged.h"
#include "ui/design/SharedPictures.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

int layerCount(qreal blur)
{
    return std::max(1, qCeil(blur / 2));
}

// How far layer `i` reaches out past the shape (inward when negative): from a
// step inside the middle of the blur out to half the blur.
qreal layerGrowth(qreal blur, int i)
{
    return blur * (i + 1) / layerCount(blur) - blur / 2;
}

} // namespace

template <typename T> void ShadowLayer::set(T& field, const T& value)
{
    if (setIfChanged(field, value))
        Q_EMIT changed();
}

void ShadowLayer::setBlur(qreal blur)
{
    set(m_layer.blur, std::max<qreal>(0, blur));
}

void ShadowLayer::setOffsetY(qreal offsetY)
{
    set(m_layer.offsetY, offsetY);
}

void ShadowLayer::setStrength(qreal strength)
{
    set(m_layer.strength, strength);
}

GlowLayer::GlowLayer(QObject* parent) : ShadowLayer(parent)
{
    m_layer.color = Qt::black;
}

void GlowLayer::setColor(const QColor& color)
{
    set(m_layer.color, color);
}

SoftShadow::SoftShadow(QQuickItem* parent) : PictureItem(parent)
{
    m_joint = jointHeight();
    m_look = look();
    for (ShadowLayer* group : {&m_far, &m_near, static_cast<ShadowLayer*>(&m_glow)})
        connect(group, &ShadowLayer::changed, this, &SoftShadow::lookChanged);
}

void SoftShadow::setRadius(qreal radius)
{
    if (setIfChanged(m_radius, radius))
        lookChanged();
}

void SoftShadow::setColor(const QColor& color)
{
    if (setIfChanged(m_color, color))
        lookChanged();
}

void SoftShadow::lookChanged()
{
    if (const qreal joint = jointHeight(); setIfChanged(m_joint, joint))
        Q_EMIT jointHeightChanged();
    if (const QString now = look(); setIfChanged(m_look, now))
        pictureChanged();
    else
        update(); // moved
    Q_EMIT changed();
}

QString SoftShadow::look() const
{
    using SharedPictures::keyOf;
    const QVarLengthArray<Layer, 3> shown = layers();
    QString look = QStringLiteral("%1 %2").arg(keyOf(m_radius), m_color.name(QColor::HexArgb));
    for (const Layer& layer : shown)
        look += QStringLiteral(" %1/%2/%3/%4")
                    .arg(keyOf(layer.blur), keyOf(layer.offsetY - shown.front().offsetY), keyOf(layer.strength),
                         layer.color.isValid() ? layer.color.name(QColor::HexArgb) : QString());
    return look;
}

SoftShadow::Layer SoftShadow::glowLayer() const
{
    Layer glow = m_glow.values();
    glow.color.setAlpha(255);
    return glow;
}

QVarLengthArray<SoftShadow::Layer, 3> SoftShadow::layers() const
{
    QVarLengthArray<Layer, 3> shown{m_far.values()};
    if (m_near.strength() > 0)
        shown.append(m_near.values());
    if (m_glow.strength() > 0)
        shown.append(glowLayer());
    return shown;
}

QVarLengthArray<SoftShadow::Layer, 3> SoftShadow::jointLayers() const
{
    QVarLengthArray<Layer, 3> joint{m_far.values(), m_near.values()};
    if (m_glow.strength() > 0)
        joint.append(glowLayer());
    return joint;
}

PictureFrames SoftShadow::frames(qreal scale) const
{
    PictureFrames frames = PictureFrames::still(
        [radius = m_radius, shown = layers(), color = m_color, scale] { return picture(radius, shown, color, scale); });
    // cards alike cast shadows alike: one picture serves them all
    frames.sharedAs = QStringLiteral("shadow %1 %2").arg(m_look, SharedPictures::keyOf(scale));
    return frames;
}

qreal SoftShadow::reach(std::span<const Layer> layers)
{
    qreal shadows = 0, all = 0;
    for (const Layer& layer : layers) {
        const qreal reach = layer.blur / 2 + std::abs(layer.offsetY - layers.front().offsetY);
        all = std::max(all, reach);
        if (!layer.color.isValid())
            shadows = std::max(shadows, reach);
    }
    // A glow reaches further by whole pixels: the picture lies on the pixels where
    // the shadows' own would, and takes in a glow without moving them.
    return shadows + std::ceil(all - shadows);
}

qreal SoftShadow::corner(qreal radius, std::span<const Layer> layers)
{
    const qreal out = reach(layers);
    qreal corner = 0;
    for (const Layer& layer : layers) {
        const qreal shift = std::abs(layer.offsetY - layers.front().offsetY);
        corner = std::max(corner, out + shift + std::max(std::max<qreal>(0, radius), layer.blur / 2));
    }
    return corner + 1;
}

qreal SoftShadow::jointHeight() const
{
    return jointHeight(m_radius, jointLayers());
}

qreal SoftShadow::jointHeight(qreal radius, std::span<const Layer> layers)
{
    // the picture's two corners, the outer reach above and below taken off
    return 2 * (corner(radius, layers) - reach(layers)) + 1;
}

QRectF SoftShadow::outer() const
{
    const qreal out = reach(layers());
    return QRectF(-out, m_far.offsetY() - out, width() + 2 * out, height() + 2 * out);
}

qreal SoftShadow::outside(const QRectF& shape, qreal radius, QPointF point)
{
    const qreal r = std::clamp<qreal>(radius, 0, std::min(shape.width(), shape.height()) / 2);
    const qreal qx = std::abs(point.x() - shape.center().x()) - (shape.width() / 2 - r);
    const qreal qy = std::abs(point.y() - shape.center().y()) - (shape.height() / 2 - r);
    return std::hypot(std::max<qreal>(qx, 0), std::max<qreal>(qy, 0)) + std::min<qreal>(std::max(qx, qy), 0) - r;
}

qreal SoftShadow::opacityAt(qreal blur, qreal strength, qreal scale, qreal outside)
{
    const int layers = layerCount(blur);
    // Each layer's edge spreads inwards over the step to the next one instead of
    // one antialiased pixel: the same fall-off without the faint stripes a stack of
    // sharp edges leaves in a wide blur, and nothing past the outermost layer,
    // where the picture ends.
    const qreal spread = std::max(blur / layers, 1 / scale);
    const qreal alpha = std::clamp<qreal>(strength / layers, 0, 1);
    // the layers laid over each other, as painting them one by one would
    qreal clear = 1;
    for (int i = 0; i < layers; ++i)
        clear *= 1 - alpha * std::clamp<qreal>((layerGrowth(blur, i) - outside) / spread, 0, 1);
    return 1 - clear;
}

NinePatchPicture SoftShadow::picture(qreal radius, qreal blur, const QColor& color, qreal strength, qreal scale)
{
    const Layer layer{blur, 0, strength};
    return picture(radius, std::span<const Layer>(&layer, 1), color, scale);
}

NinePatchPicture SoftShadow::picture(qreal radius, std::span<const Layer> layers, const QColor& color, qreal scale)
{
    // Past this, from the outer edge inwards, every layer of every shadow runs straight.
    NinePatchPicture picture = NinePatchPicture::blank(qCeil(corner(radius, layers) * scale));
    const qreal out = reach(layers);
    const int side = picture.image.width();
    const qreal extent = side / scale;
    const QRectF shape(out, out, extent - 2 * out, extent - 2 * out);
    const auto opacity = [&](const Layer& layer, QPointF point) {
        const QRectF below = shape.translated(0, layer.offsetY - layers.front().offsetY);
        return opacityAt(layer.blur, layer.strength, scale, outside(below, radius, point));
    };
    const bool glows = std::any_of(layers.begin(), layers.end(), [](const Layer& l) { return l.color.isValid(); });
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const QPointF middle((x + 0.5) / scale, (y + 0.5) / scale); // of the pixel
            // the shadows laid over each other, as painting them one by one would
            qreal clear = 1;
            for (const Layer& layer : layers) {
                if (!layer.color.isValid())
                    clear *= 1 - opacity(layer, middle);
            }
            QColor c = color;
            c.setAlphaF(float(1 - clear));
            if (!glows) {
                line[x] = qPremultiply(c.rgba());
                continue;
            }
            // the glows beneath, then the shadows over them (premultiplied)
            qreal r = 0, g = 0, b = 0, a = 0;
            const auto paint = [&](const QColor& colour, qreal alpha) {
                r = colour.redF() * alpha + r * (1 - alpha);
                g = colour.greenF() * alpha + g * (1 - alpha);
                b = colour.blueF() * alpha + b * (1 - alpha);
                a = alpha + a * (1 - alpha);
            };
            for (const Layer& layer : layers) {
                if (layer.color.isValid())
                    paint(layer.color, opacity(layer, middle));
            }
            paint(color, 1 - clear);
            const auto level = [](qreal v) { return std::clamp(int(v * 255 + 0.5), 0, 255); };
            line[x] = qRgba(level(r), level(g), level(b), level(a));
        }
    }
    return picture;
}
