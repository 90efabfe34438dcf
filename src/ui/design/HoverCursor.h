#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Shows a cursor while the pointer is over a view: it pushes at most once while
// hovered and gives back exactly what it pushed, when the pointer leaves or when
// it is destroyed with its view, even when another view pushed since. A change of
// `enabled` alone neither pushes nor pops; the next hover change reads it.
class HoverCursor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(Qt::CursorShape cursorShape READ cursorShape WRITE setCursorShape NOTIFY cursorShapeChanged)
    Q_PROPERTY(bool pushed READ pushed NOTIFY pushedChanged)
public:
    using QObject::QObject;
    ~HoverCursor() override;

    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    Qt::CursorShape cursorShape() const { return m_shape; }
    void setCursorShape(Qt::CursorShape shape);
    bool pushed() const { return m_pushed; }

Q_SIGNALS:
    void hoveredChanged();
    void enabledChanged();
    void cursorShapeChanged();
    void pushedChanged();

private:
    void setPushed(bool pushed);

    bool m_hovered = false;
    bool m_enabled = true;
    bool m_pushed = false;
    Qt::CursorShape m_shape = Qt::PointingHandCursor;
};
