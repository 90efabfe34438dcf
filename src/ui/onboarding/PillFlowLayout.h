#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <limits>

// Items set left to right, wrapping onto new lines, each line aligned in the
// width. An item wider than the width still gets a line of its own.
namespace FlowLines {

struct Line
{
    QList<int> indices;
    qreal width = 0;
    qreal height = 0;
};

constexpr qreal unlimited = std::numeric_limits<qreal>::infinity();

QList<Line> breakLines(const QList<QSizeF>& sizes, qreal maxWidth, qreal hSpacing);
// The reported size: the proposed width when there is one (else the widest line).
QSizeF size(const QList<QSizeF>& sizes, qreal proposedWidth, qreal hSpacing, qreal vSpacing);
// Top-left corners inside `bounds`, one per item; lines centred unless `leading`.
QList<QPointF> place(const QList<QSizeF>& sizes, const QRectF& bounds, qreal hSpacing, qreal vSpacing,
                     Qt::Alignment alignment = Qt::AlignHCenter);

} // namespace FlowLines

// Lays its child items out with FlowLines at their implicit sizes; its implicit
// height follows its width.
class PillFlow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal hSpacing MEMBER m_hSpacing NOTIFY spacingChanged)
    Q_PROPERTY(qreal vSpacing MEMBER m_vSpacing NOTIFY spacingChanged)
public:
    explicit PillFlow(QQuickItem* parent = nullptr);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    qreal m_hSpacing = 8;
    qreal m_vSpacing = 8;
};
