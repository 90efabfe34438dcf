#pragma once

#include <QObject>

class QWindow;

// What the desktop's window system does for a window that floats over everything
// (the voice panel) beyond Qt's window flags.
class FloatingWindows : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~FloatingWindows() override = default;

    // Before the window is first shown (its native window made): on every
    // workspace, in neither the taskbar nor the pager, and with no shadow.
    virtual void prepare(QWindow& window) = 0;
    // Whether a compositor draws the screen: only then do see-through parts of a
    // window show what lies beneath.
    virtual bool hasCompositor() const = 0;

Q_SIGNALS:
    // A compositor started or stopped.
    void compositorChanged();
};
