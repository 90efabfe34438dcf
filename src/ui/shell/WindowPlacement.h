#pragma once

#include <QObject>
#include <QRect>
#include <QtQml/qqmlregistration.h>

#include <QWindow>

// Where a secondary window opens: centred on the window it belongs to, kept whole
// inside the usable area of that window's screen.
class WindowPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static QRect centred(QSize size, const QRect& over, const QRect& usable);
    Q_INVOKABLE void centreOver(QWindow* window, QWindow* over) const;
    // `window` at that height (at most its screen's usable height) about the middle
    // it has now, still whole on that screen: a window whose content is measured, or
    // changes, after it was placed stays where it was put.
    Q_INVOKABLE void resizeAroundMiddle(QWindow* window, int height) const;
};
