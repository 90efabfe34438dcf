/*
 * Draws the voice widget's line as a sum of three waves, in an image larger than the item. Time
 * comes from the wall clock cut into ticks of the pacer's interval, so frames made within one tick
 * show the same line. While the pacer runs, frames() supplies the tick as the frame number;
 * otherwise the picture is still. The room that drawn() adds around the box must match the
 * rectangle outer() reports, or the line would shift or be scaled.
 */
#include "ui/voice/GoldenThread.h"

#include "ui/design/ImagePainter.h"

#include <QDateTime>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceMsecs = 978307200000;
// Room around the box for the glow's stroke, and above and below for the widest
// swing (13.6 from the middle), which a short box does not hold.
constexpr qreal margin = 3;
// The widest swing is 8 × (1 + 0.4 + 0.3) = 13.6, and half of the 4 wide glow adds 2: 15.6 fits in
// 16.
constexpr qreal swingRoom = 16;

// The line at `seconds`, in a picture with room around it.
QImage drawn(QSizeF size, const QColor& color, bool calm, double seconds, qreal scale)
{
    // Rounded up so that no part of a pixel is lost: a box of 100 by 20 at scale 1 gives 106 by
    // 52.
    QImage image(qCeil((size.width() + 2 * margin) * scale), qCeil((size.height() + 2 * swingRoom) * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    ImagePainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Puts the origin at the box's corner, so the points can stay in the box's own coordinates.
    painter.translate(margin, swingRoom);
    const GoldenThread::Points points = goldenThreadPoints(size.width(), size.height(), seconds, calm);
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    QColor glow = color;
    // Scales the colour's own alpha, so a half transparent colour gets a glow of 0.1 and a line of
    // 0.4.
    glow.setAlphaF(0.2f * color.alphaF());
    painter.strokePath(path, QPen(glow, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QColor line = color;
    line.setAlphaF(0.8f * color.alphaF());
    painter.strokePath(path, QPen(line, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    return image;
}

} // namespace

GoldenThread::GoldenThread(QQuickItem* parent) : PictureItem(parent)
{
    setSizedPicture(true);
}

void GoldenThread::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    pictureChanged();
    Q_EMIT changed();
}

void GoldenThread::setCalm(bool calm)
{
    if (calm == m_calm)
        return;
    m_calm = calm;
    pictureChanged();
    Q_EMIT changed();
}

double GoldenThread::secondsAt(qint64 msecsSinceEpoch)
{
    // Subtracted as whole milliseconds before the conversion: 978307201500 gives 1.5.
    return double(msecsSinceEpoch - referenceMsecs) / 1000.0;
}

GoldenThread::Points goldenThreadPoints(qreal width, qreal height, double seconds, bool calm)
{
    const double speed = calm ? 0.3 : 1.0;
    const double amplitude = calm ? 1.0 : 8.0;
    const double p = seconds * speed;
    const double middle = height / 2;
    GoldenThread::Points points;
    for (int i = 0; i < GoldenThread::pointCount; ++i) {
        // Dividing by 60 for 61 points puts the first at 0 and the last exactly at the full width.
        const double along = double(i) / (GoldenThread::pointCount - 1);
        // The waves span 1.5, 2.5 and 1 periods across the width and move at different rates, so
        // the shape keeps changing instead of just sliding along.
        const double y = middle + amplitude * std::sin(4 * p + 3 * M_PI * along)
                         + 0.4 * amplitude * std::sin(2.5 * p + 5 * M_PI * along)
                         + 0.3 * amplitude * std::cos(3 * p + 2 * M_PI * along);
        points[std::size_t(i)] = QPointF(width * along, y);
    }
    return points;
}

PictureFrames GoldenThread::frames(qreal scale) const
{
    const Pacer* ticks = pacer();
    // At least 1, since the clock is divided by it; without a pacer a tick lasts a second.
    const int interval = std::max(1, ticks ? ticks->tickInterval() : 1000);
    const auto tickNow = [interval] { return QDateTime::currentMSecsSinceEpoch() / interval; };
    PictureFrames frames;
    frames.moving = pacerState().running;
    // still: frame 0, the line as it is when drawn
    if (frames.moving)
        frames.frame = tickNow;
    // Tick 0 stands for the still picture and is replaced by the current tick. Multiplying by the
    // interval returns to milliseconds: at 250, the times 1000 to 1249 are tick 4 and draw the
    // line for 1000.
    frames.draw = [size = size(), color = m_color, calm = m_calm, scale, interval, tickNow](qint64 tick) {
        return NinePatchPicture::whole(
            drawn(size, color, calm, GoldenThread::secondsAt((tick ? tick : tickNow()) * interval), scale));
    };
    return frames;
}

QRectF GoldenThread::outer() const
{
    return QRectF(-margin, -swingRoom, width() + 2 * margin, height() + 2 * swingRoom);
}

NinePatchLayout GoldenThread::layout() const
{
    NinePatchLayout layout;
    layout.smooth = true;
    return layout;
}
