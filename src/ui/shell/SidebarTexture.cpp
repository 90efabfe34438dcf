/*
 * Paints the sidebar's background and hands it to PictureItem as a still picture. A change of
 * palette or size needs a new picture: setDark asks for one, and frames captures the size, scale
 * and palette that render will use. Painting works in device-independent units and stacks base,
 * glow, sheen and edge before the grain is blended over them, so the order of the layers matters.
 */
#include "SidebarTexture.h"

#include "SidebarGrain.h"
#include "ui/design/ImagePainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace {

struct Palette
{
    QColor base, glow, sheen, shade, edge, grain;
};

// Replaces the colour's alpha rather than multiplying it, so a colour that is already translucent
// can be passed again to get its fully clear form.
QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

Palette palette(bool dark)
{
    if (dark)
        return {QColor(16, 37, 40),         withAlpha(QColor(46, 91, 94), 0.55), withAlpha(Qt::white, 0.04),
                withAlpha(Qt::black, 0.30), withAlpha(Qt::black, 0.32),          Qt::white};
    return {QColor(230, 239, 236),      withAlpha(QColor(168, 208, 200), 0.85),
            withAlpha(Qt::white, 0.10), withAlpha(Qt::black, 0.12),
            withAlpha(Qt::black, 0.08), QColor(79, 109, 107)};
}

void paintPicture(QImage* image, const QRectF& area, bool dark)
{
    const Palette p = palette(dark);
    ImagePainter painter(image);
    painter.fillRect(area, p.base);

    // The centre follows the item's size but the radius does not: an area of 200 by 800 puts the
    // glow at (56, 144), fading out 320 units away.
    const QPointF glowCentre(area.width() * 0.28, area.height() * 0.18);
    QRadialGradient glow(glowCentre, 320, glowCentre, 6);
    glow.setColorAt(0, p.glow);
    glow.setColorAt(1, withAlpha(p.glow, 0));
    painter.fillRect(area, glow);

    QLinearGradient sheen(area.topLeft(), area.bottomLeft());
    sheen.setColorAt(0, p.sheen);
    // Clear at half height, so the sheen stays in the upper half and the shade in the lower.
    sheen.setColorAt(0.5, Qt::transparent);
    sheen.setColorAt(1, p.shade);
    painter.fillRect(area, sheen);

    QLinearGradient edge(area.topLeft(), area.topRight());
    edge.setColorAt(0, Qt::transparent);
    // This second clear stop keeps the left half untouched; the shade grows from the middle to the
    // right edge.
    edge.setColorAt(0.5, Qt::transparent);
    edge.setColorAt(1, p.edge);
    painter.fillRect(area, edge);

    // The grain is a layer of its own, composited as a whole over the rest.
    QImage grain(image->size(), QImage::Format_ARGB32_Premultiplied);
    // With the same pixel ratio as the picture, the dots line up with the layers below: at scale
    // 2, a dot one unit wide covers two pixels.
    grain.setDevicePixelRatio(image->devicePixelRatio());
    grain.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the grain image is drawn into the picture.
        QPainter dots(&grain);
        dots.setRenderHint(QPainter::Antialiasing);
        dots.setPen(Qt::NoPen);
        for (const GrainDot& dot : sidebarGrainDots()) {
            dots.setBrush(withAlpha(p.grain, dot.a));
            dots.drawEllipse(QRectF(dot.x * area.width(), dot.y * area.height(), 1, 1));
        }
    }
    // White dots under Overlay lighten the dark palette; the darker dots under Multiply deepen the
    // light one.
    painter.setCompositionMode(dark ? QPainter::CompositionMode_Overlay : QPainter::CompositionMode_Multiply);
    painter.setOpacity(dark ? 0.7 : 0.55);
    painter.drawImage(area, grain);
}

} // namespace

SidebarTexture::SidebarTexture(QQuickItem* parent) : PictureItem(parent)
{
    setSizedPicture(true);
}

void SidebarTexture::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT isDarkChanged();
    pictureChanged();
}

QImage SidebarTexture::render(QSize size, qreal scale, bool dark)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    paintPicture(&image, QRectF(QPointF(0, 0), QSizeF(size)), dark);
    // The picture is opaque: kept at three bytes a pixel, with the same pixels.
    return std::move(image).convertToFormat(QImage::Format_RGB888);
}

PictureFrames SidebarTexture::frames(qreal scale) const
{
    // The lambda holds copies and not the item, so drawing later does not depend on the item's
    // state by then.
    return PictureFrames::still(
        [size = pixelSize(), scale, dark = m_dark] { return NinePatchPicture::whole(render(size, scale, dark)); });
}
