#pragma once

#include <QImage>
#include <QPainter>

// A painter on an image that leaves nothing behind: the raster engine a painter
// makes for an image (tens of kilobytes) otherwise stays with the image for as
// long as it lives, which for a picture a scene keeps is the whole run.
class ImagePainter : public QPainter
{
public:
    explicit ImagePainter(QImage* image)
        : m_view(image->bits(), image->width(), image->height(), image->bytesPerLine(), image->format())
    {
        m_view.setDevicePixelRatio(image->devicePixelRatio());
        begin(&m_view);
    }
    ~ImagePainter() { end(); }

private:
    QImage m_view; // the same pixels, with the engine
};
