#include "ui/design/DiagonalGradient.h"

#include "ui/design/ImagePainter.h"
#include "ui/design/SetIfChanged.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>

DiagonalGradient::DiagonalGradient(QQuickItem* parent) : PictureItem(parent)
{
    setSizedPicture(true);
}

template <typename T> void DiagonalGradient::set(T& field, const T& value)
{
    if (!setIfChanged(field, value))
        return;
    Q_EMIT changed();
    pictureChanged();
}

void DiagonalGradient::setFrom(const QColor& color)
{
    set(m_look.from, color);
}

void DiagonalGradient::setTo(const QColor& color)
{
    set(m_look.to, color);
}

void DiagonalGradient::setRadius(qreal radius)
{
    set(m_look.radius, radius);
}

void DiagonalGradient::setSheen(const QColor& color)
{
    set(m_look.sheen, color);
}

void DiagonalGradient::setBorder(const QColor& color)
{
    set(m_look.border, color);
}

void DiagonalGradient::setBorderWidth(qreal width)
{
    set(m_look.borderWidth, width);
}

void DiagonalGradient::paint(QPainter* painter) const
{
    m_look.paint(painter, boundingRect());
}

void DiagonalGradient::Look::paint(QPainter* painter, const QRectF& area) const
{
    if (area.isEmpty())
        return;
    // from (0, 0) to (1, 1) of the unit square, which the brush stretches to the item
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    QBrush brush(gradient);
    brush.setTransform(QTransform::fromScale(area.width(), area.height()));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // the sheen: from the top edge, clear from the middle down
    if (sheen.alpha() > 0) {
        QLinearGradient fade(0, 0, 0, area.height() / 2);
        fade.setColorAt(0, sheen);
        fade.setColorAt(1, QColor(sheen.red(), sheen.green(), sheen.blue(), 0));
        painter->setBrush(fade);
        painter->drawRoundedRect(area, radius, radius);
    }
    if (from.alpha() > 0 || to.alpha() > 0) {
        painter->setBrush(brush);
        painter->drawRoundedRect(area, radius, radius);
    }
    // the outline: the band inside the edge, its inner edge rounded less by the
    // width, as a bordered rectangle draws it
    if (border.alpha() > 0 && borderWidth > 0) {
        // on whole pixels, where a bordered rectangle of the item's size draws it
        const QRectF edge(area.topLeft(), QSizeF(std::ceil(area.width()), std::ceil(area.height())));
        const qreal inner = std::max<qreal>(0, radius - borderWidth);
        QPainterPath band;
        band.setFillRule(Qt::OddEvenFill);
        band.addRoundedRect(edge, radius, radius);
        band.addRoundedRect(edge.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth), inner, inner);
        painter->fillPath(band, border);
    }
}

PictureFrames DiagonalGradient::frames(qreal scale) const
{
    return PictureFrames::still([look = m_look, area = boundingRect(), scale] {
        const QSize pixels =
            QSize(std::ceil(area.width() * scale), std::ceil(area.height() * scale)).expandedTo(QSize(1, 1));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            ImagePainter painter(&image);
            look.paint(&painter, area);
        }
        // whole pixels, the last one only partly covered: shown as drawn, not stretched
        return NinePatchPicture::whole(image);
    });
}

NinePatchLayout DiagonalGradient::layout() const
{
    NinePatchLayout layout;
    layout.bandRows = pieceRows;
    layout.smooth = true;
    return layout;
}
