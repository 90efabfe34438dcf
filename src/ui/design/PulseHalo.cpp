/*
 * Draws a pulsing disc whose size and opacity both follow one growth fraction. `frames` hands the
 * base class one function that tells the current step and another that draws the picture for a
 * step; the base and its node decide when to call them.
 */
#include "ui/design/PulseHalo.h"

#include "ui/design/ImagePainter.h"
#include "ui/design/SetIfChanged.h"

#include <QtMath>

PulseHalo::PulseHalo(QQuickItem* parent) : PictureItem(parent)
{
    // each step's picture is the disc at the item's size, grown
    setSizedPicture(true);
}

void PulseHalo::setColor(const QColor& color)
{
    if (!setIfChanged(m_color, color))
        return;
    pictureChanged();
    Q_EMIT changed();
}

qreal PulseHalo::grown(const PacerState& pulse)
{
    if (!pulse.running)
        return 0; // back to rest whenever it stops
    const qreal value = pulse.value();
    // Eases out: a pulse at 0.5 is grown 0.75, which gives a scale of 1 + 1.6 * 0.75 = 2.2 and an
    // opacity of 0.2.
    return 1 - (1 - value) * (1 - value);
}

qreal PulseHalo::shownScale() const
{
    return 1 + (largest - 1) * grown(pacerState());
}

qreal PulseHalo::shownOpacity() const
{
    return restOpacity * (1 - grown(pacerState()));
}

QImage PulseHalo::disc(const QColor& color, QSizeF size, qreal grown, qreal scale)
{
    // In device pixels: a 10-point disc fully grown at scale 2 is 52 wide.
    const QSizeF disc = size * (1 + (largest - 1) * grown) * scale;
    QImage image(qCeil(disc.width()), qCeil(disc.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    ImagePainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.setOpacity(restOpacity * (1 - grown));
    // Rounding the image up leaves less than a pixel spare, split evenly to keep the disc centred.
    painter.drawEllipse(
        QRectF(QPointF((image.width() - disc.width()) / 2, (image.height() - disc.height()) / 2), disc));
    return image;
}

PictureFrames PulseHalo::frames(qreal scale) const
{
    const PacerState pulse = pacerState();
    PictureFrames frames;
    frames.stepped = true;
    frames.moving = pulse.running;
    // Both functions capture copies, not the item, so they can run while drawing, and the copied
    // clock keeps advancing.
    frames.frame = [pulse] { return SteppedTextures::stepOf(grown(pulse)); };
    frames.draw = [color = m_color, size = size(), scale](qint64 step) {
        return NinePatchPicture::whole(disc(color, size, SteppedTextures::valueOf(step), scale));
    };
    return frames;
}

NinePatchLayout PulseHalo::layout() const
{
    NinePatchLayout layout;
    // Pictures differ in size from step to step, so they are placed by their centre.
    layout.centred = true;
    layout.smooth = true;
    return layout;
}
