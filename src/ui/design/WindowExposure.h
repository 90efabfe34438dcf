#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// Whether a window is on screen: shown, not minimised, exposed as Qt reports it,
// and not occluded as the desktop's watcher marks it (`WindowOcclusion`: covered
// whole by another window, or on another workspace, which Qt's exposure does not
// follow on X11). What only the window shows (motion, once-a-second texts) rests
// while it is not.
class WindowExposure : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool exposed READ exposed NOTIFY exposedChanged)
public:
    using QObject::QObject;

    QWindow* window() const { return m_window; }
    void setWindow(QWindow* window);
    bool exposed() const { return m_exposed; }

Q_SIGNALS:
    void windowChanged();
    void exposedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QPointer<QWindow> m_window;
    bool m_exposed = false;
};
