#pragma once

#include "ui/design/PictureItem.h"

#include <QImage>
#include <QtQml/qqmlregistration.h>

// The sidebar's background: tint, glow, sheen and edge shade, and the fixed grain
// composited over them. Drawn into an image once per size and palette, which
// becomes the texture frames show: only the texture keeps the pixels (a painted
// item would hold them three times over).
class SidebarTexture : public PictureItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isDark READ isDark WRITE setDark NOTIFY isDarkChanged)
public:
    explicit SidebarTexture(QQuickItem* parent = nullptr);

    bool isDark() const { return m_dark; }
    void setDark(bool dark);

    // The whole texture at `size` (in device-independent pixels) and `scale`.
    static QImage render(QSize size, qreal scale, bool dark);

protected:
    PictureFrames frames(qreal scale) const override;
    bool shows() const override { return !pixelSize().isEmpty(); }

Q_SIGNALS:
    void isDarkChanged();

private:
    QSize pixelSize() const { return boundingRect().size().toSize(); }

    bool m_dark = false;
};
