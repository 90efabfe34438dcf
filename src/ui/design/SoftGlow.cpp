/*
 * Paints a round gradient into a picture for the item to show. A setter that changes the look
 * calls pictureChanged(); frames() supplies a function that paints the look at 16 bits a channel
 * and passes the result through dithered(). That function holds its own copies of the look and the
 * size, so it reads nothing from the item when it runs.
 */
#include "ui/design/SoftGlow.h"

#include "ui/design/ImagePainter.h"
#include "ui/design/SetIfChanged.h"

#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>

SoftGlow::SoftGlow(QQuickItem* parent) : PictureItem(parent)
{
    setSizedPicture(true);
}

template <typename T> void SoftGlow::set(T& field, const T& value)
{
    // An equal value stops here and causes no new picture.
    if (!setIfChanged(field, value))
        return;
    Q_EMIT changed();
    pictureChanged();
}

void SoftGlow::setColor(const QColor& color)
{
    set(m_look.color, color);
}

void SoftGlow::setMiddleColor(const QColor& color)
{
    set(m_look.middle, color);
}

// The limit of 0.99 keeps some room between the core and the edge, over which Look::paint()
// spreads its fading stops.
void SoftGlow::setCore(qreal core)
{
    set(m_look.core, std::clamp(core, 0.0, 0.99));
}

QSize SoftGlow::pictureSize(QSizeF size)
{
    // Both sides shrink by one factor, which keeps the proportions: 1024 by 512 becomes 256 by
    // 128. An empty size still gives one pixel.
    const qreal side = std::max(size.width(), size.height());
    const qreal shrink = side > maxTextureSide ? maxTextureSide / side : 1.0;
    return QSize(std::max(1, qCeil(size.width() * shrink)), std::max(1, qCeil(size.height() * shrink)));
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
            // One 8-bit level is 257 steps of 16 bits, and the offsets run from 8 to 248. The
            // value 2698, about halfway between levels 10 and 11, becomes 11 on eight of the
            // sixteen cells and 10 on the others; 0 stays 0 everywhere.
            const int offset = (2 * bayer[y & 3][x & 3] + 1) * 257 / 32; // within one 8-bit level
            const auto down = [offset](quint16 v) { return std::min(255, (int(v) + offset) / 257); };
            const int a = down(from[x].alpha());
            // In a premultiplied pixel no colour channel may exceed alpha.
            to[x] = qRgba(std::min(down(from[x].red()), a), std::min(down(from[x].green()), a),
                          std::min(down(from[x].blue()), a), a);
        }
    }
    return out;
}

PictureFrames SoftGlow::frames(qreal scale) const
{
    return PictureFrames::still([look = m_look, size = pictureSize(boundingRect().size() * scale)] {
        // drawn at 16 bits a channel, then dithered down
        QImage deep(size, QImage::Format_RGBA64_Premultiplied);
        deep.fill(Qt::transparent);
        {
            // The block ends the painter before dithered() reads the image.
            ImagePainter onDeep(&deep);
            onDeep.setRenderHint(QPainter::Antialiasing);
            look.paint(&onDeep, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        return NinePatchPicture::whole(dithered(deep));
    });
}

NinePatchLayout SoftGlow::layout() const
{
    NinePatchLayout layout;
    layout.fitted = true;
    layout.smooth = true;
    return layout;
}

void SoftGlow::Look::paint(QPainter* painter, const QRectF& area) const
{
    // The shorter side sets the radius: in an area of 200 by 100 the glow is a circle of radius 50
    // in the middle.
    const qreal radius = std::min(area.width(), area.height()) / 2;
    QRadialGradient gradient(area.center(), radius);
    auto faded = [](QColor c, qreal f) {
        c.setAlphaF(c.alphaF() * f);
        return c;
    };
    // With a valid middle colour the core has no effect.
    if (middle.isValid()) {
        gradient.setColorAt(0, color);
        gradient.setColorAt(0.5, middle);
        gradient.setColorAt(1, faded(middle, 0));
    } else {
        // a disc seen through a blur: flat in the core, then a smooth fall to nothing
        gradient.setColorAt(0, color);
        gradient.setColorAt(core, color);
        const qreal span = 1 - core;
        // A core of 0.2 puts these stops at 0.4, 0.6 and 0.8, with about 85, 50 and 15 percent of
        // the colour's own alpha.
        for (const qreal f : {0.25, 0.5, 0.75}) {
            const qreal eased = 0.5 + 0.5 * std::cos(f * M_PI); // 1 → 0, smoothstep-like
            gradient.setColorAt(core + f * span, faded(color, eased));
        }
        gradient.setColorAt(1, faded(color, 0));
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(area.center(), radius, radius);
}
