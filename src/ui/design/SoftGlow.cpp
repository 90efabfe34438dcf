#include "ui/design/SoftGlow.h"

#include "ui/design/ImagePainter.h"

#include <QPainter>
#include <QtMath>
#include <QRadialGradient>

#include <algorithm>

SoftGlow::SoftGlow(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SoftGlow::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT changed();
    update();
}

void SoftGlow::setMiddleColor(const QColor& color)
{
    if (color == m_middle)
        return;
    m_middle = color;
    Q_EMIT changed();
    update();
}

void SoftGlow::setCore(qreal core)
{
    core = std::clamp(core, 0.0, 0.99);
    if (core == m_core)
        return;
    m_core = core;
    Q_EMIT changed();
    update();
}

void SoftGlow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    const qreal side = std::max(newGeometry.width(), newGeometry.height());
    const qreal shrink = side > maxTextureSide ? maxTextureSide / side : 1.0;
    setTextureSize(QSize(std::max(1, qCeil(newGeometry.width() * shrink)), std::max(1, qCeil(newGeometry.height() * shrink))));
}

QImage SoftGlow::dithered(const QImage& deep)
{
    // a 4×4 ordered dither: where a faint gradient steps by less than one 8-bit
    // level, the steps fall in a fine grain instead of rings
    static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const QImage in = deep.convertToFormat(QImage::Format_RGBA64_Premultiplied);
    QImage out(in.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < in.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgba64*>(in.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            const int offset = (2 * bayer[y & 3][x & 3] + 1) * 257 / 32; // within one 8-bit level
            const auto down = [offset](quint16 v) { return std::min(255, (int(v) + offset) / 257); };
            const int a = down(from[x].alpha());
            to[x] = qRgba(std::min(down(from[x].red()), a), std::min(down(from[x].green()), a),
                          std::min(down(from[x].blue()), a), a);
        }
    }
    return out;
}

void SoftGlow::paint(QPainter* painter)
{
    const QRectF area = boundingRect();
    if (std::min(area.width(), area.height()) <= 0)
        return;
    // drawn at 16 bits a channel, then dithered down
    const QSize size = textureSize().isEmpty() ? area.size().toSize().expandedTo(QSize(1, 1)) : textureSize();
    QImage deep(size, QImage::Format_RGBA64_Premultiplied);
    deep.fill(Qt::transparent);
    {
        ImagePainter onDeep(&deep);
        onDeep.setRenderHint(QPainter::Antialiasing);
        onDeep.scale(size.width() / area.width(), size.height() / area.height());
        paintGlow(&onDeep, area);
    }
    painter->drawImage(area, dithered(deep));
}

void SoftGlow::paintGlow(QPainter* painter, const QRectF& area) const
{
    const qreal radius = std::min(area.width(), area.height()) / 2;
    QRadialGradient gradient(area.center(), radius);
    auto faded = [](QColor c, qreal f) {
        c.setAlphaF(c.alphaF() * f);
        return c;
    };
    if (m_middle.isValid()) {
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(0.5, m_middle);
        gradient.setColorAt(1, faded(m_middle, 0));
    } else {
        // a disc seen through a blur: flat in the core, then a smooth fall to nothing
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(m_core, m_color);
        const qreal span = 1 - m_core;
        for (const qreal f : {0.25, 0.5, 0.75}) {
            const qreal eased = 0.5 + 0.5 * std::cos(f * M_PI); // 1 → 0, smoothstep-like
            gradient.setColorAt(m_core + f * span, faded(m_color, eased));
        }
        gradient.setColorAt(1, faded(m_color, 0));
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(area.center(), radius, radius);
}
