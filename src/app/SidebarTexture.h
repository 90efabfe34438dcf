#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The sidebar's background: tint, glow, sheen and edge shade, and the fixed grain
// composited over them. Drawn into an image once per size and palette; frames only
// show that image.
class SidebarTexture : public QQuickPaintedItem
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

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void isDarkChanged();

private:
    bool m_dark = false;
    QImage m_cache;
};
