/*
 * Reads the SVG once when the source changes, then describes the picture as one still frame. The
 * drawing runs later, from the copies its lambda captured.
 */
#include "ui/design/MarkPicture.h"

#include "ui/design/ImagePainter.h"
#include "ui/design/SharedPictures.h"

#include <QQmlFile>

#include <cmath>

MarkPicture::MarkPicture(QQuickItem* parent) : PictureItem(parent)
{
    setSizedPicture(true);
}

void MarkPicture::setSource(const QUrl& source)
{
    if (source == m_source)
        return;
    m_source = source;
    // Read before the signal, because `ready` shares it and bindings look at the drawing then.
    m_drawing = MarkDrawing::fromFile(QQmlFile::urlToLocalFileOrQrc(source));
    Q_EMIT sourceChanged();
    pictureChanged();
}

PictureFrames MarkPicture::frames(qreal scale) const
{
    PictureFrames frames = PictureFrames::still([drawing = m_drawing, size = size(), scale] {
        QImage image(QSize(std::ceil(size.width() * scale), std::ceil(size.height() * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        ImagePainter painter(&image);
        painter.scale(scale, scale);
        drawing.paint(&painter, size);
        return NinePatchPicture::whole(image);
    });
    using SharedPictures::keyOf;
    // The key names everything the pixels depend on: a value left out would let unlike marks share
    // one picture.
    frames.sharedAs =
        QStringLiteral("mark %1 %2x%3 %4").arg(m_source.toString(), keyOf(width()), keyOf(height()), keyOf(scale));
    return frames;
}
