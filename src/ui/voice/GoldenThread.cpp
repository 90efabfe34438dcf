#include "ui/voice/GoldenThread.h"

#include "ui/design/ImagePainter.h"

#include <QDateTime>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtMath>

#include <cmath>
#include <memory>

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceMsecs = 978307200000;
// Room around the box for the glow's stroke, and above and below for the widest
// swing (13.6 from the middle), which a short box does not hold.
constexpr qreal margin = 3;
constexpr qreal swingRoom = 16;

// Draws the line into a picture whenever the time it shows moves on to the next
// tick; frames the window makes for other reasons reuse the picture.
class ThreadNode : public QSGNode
{
public:
    explicit ThreadNode(QQuickWindow* window) : m_window(window), m_image(window->createImageNode())
    {
        m_image->setFiltering(QSGTexture::Linear);
        appendChildNode(m_image);
    }

    void set(const QSizeF& size, const QColor& color, bool calm, const PacerState& pacer, int interval)
    {
        const bool look = size != m_size || color != m_color || calm != m_calm;
        m_size = size;
        m_color = color;
        m_calm = calm;
        m_running = pacer.running;
        m_interval = std::max(1, interval);
        m_image->setRect(QRectF(-margin, -swingRoom, size.width() + 2 * margin, size.height() + 2 * swingRoom));
        setFlag(UsePreprocess, m_running);
        if (look)
            m_shownTick = -1;
        draw(look);
    }

    void preprocess() override { draw(false); }

private:
    void draw(bool force)
    {
        const qint64 tick = QDateTime::currentMSecsSinceEpoch() / m_interval;
        if (!force && (tick == m_shownTick || (!m_running && m_shownTick >= 0)))
            return;
        m_shownTick = tick;
        const qreal scale = m_window->effectiveDevicePixelRatio();
        QImage image(qCeil((m_size.width() + 2 * margin) * scale), qCeil((m_size.height() + 2 * swingRoom) * scale),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            ImagePainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(margin, swingRoom);
            const GoldenThread::Points points = goldenThreadPoints(
                m_size.width(), m_size.height(), GoldenThread::secondsAt(tick * m_interval), m_calm);
            QPainterPath path(points.front());
            for (std::size_t i = 1; i < points.size(); ++i)
                path.lineTo(points[i]);
            QColor glow = m_color;
            glow.setAlphaF(0.2f * m_color.alphaF());
            painter.strokePath(path, QPen(glow, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QColor line = m_color;
            line.setAlphaF(0.8f * m_color.alphaF());
            painter.strokePath(path, QPen(line, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        m_texture.reset(m_window->createTextureFromImage(image));
        m_image->setTexture(m_texture.get());
        markDirty(DirtyMaterial);
    }

    QQuickWindow* m_window;
    QSGImageNode* m_image;
    std::unique_ptr<QSGTexture> m_texture;
    QSizeF m_size;
    QColor m_color;
    bool m_calm = false;
    bool m_running = false;
    int m_interval = 1000;
    qint64 m_shownTick = -1;
};

} // namespace

GoldenThread::GoldenThread(QQuickItem* parent) : QQuickItem(parent), m_pacer(this, [this] { Q_EMIT changed(); })
{
    setFlag(ItemHasContents);
}

void GoldenThread::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT changed();
}

void GoldenThread::setCalm(bool calm)
{
    if (calm == m_calm)
        return;
    m_calm = calm;
    update();
    Q_EMIT changed();
}

void GoldenThread::setPacer(Pacer* pacer)
{
    m_pacer.set(pacer);
}

double GoldenThread::secondsAt(qint64 msecsSinceEpoch)
{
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
        const double along = double(i) / (GoldenThread::pointCount - 1);
        const double y = middle + amplitude * std::sin(4 * p + 3 * M_PI * along)
                         + 0.4 * amplitude * std::sin(2.5 * p + 5 * M_PI * along)
                         + 0.3 * amplitude * std::cos(3 * p + 2 * M_PI * along);
        points[std::size_t(i)] = QPointF(width * along, y);
    }
    return points;
}

void GoldenThread::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* GoldenThread::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<ThreadNode*>(old);
    if (width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new ThreadNode(window());
    const Pacer* pacer = m_pacer.pacer();
    node->set(size(), m_color, m_calm, m_pacer.state(), pacer ? pacer->tickInterval() : 1000);
    return node;
}
