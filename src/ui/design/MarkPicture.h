#pragma once

#include "ui/design/MarkDrawing.h"
#include "ui/design/PictureItem.h"

#include <QUrl>
#include <QtQml/qqmlregistration.h>

// A coloured SVG file (the app's mark) drawn over the item's size, as a picture
// that items of the same file and size share.
class MarkPicture : public PictureItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // False while the file is missing or uses what `MarkDrawing` cannot draw.
    Q_PROPERTY(bool ready READ ready NOTIFY sourceChanged)
public:
    explicit MarkPicture(QQuickItem* parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    bool ready() const { return !m_drawing.isNull(); }

Q_SIGNALS:
    void sourceChanged();

protected:
    PictureFrames frames(qreal scale) const override;
    bool shows() const override { return ready() && !boundingRect().isEmpty(); }

private:
    QUrl m_source;
    MarkDrawing m_drawing;
};
