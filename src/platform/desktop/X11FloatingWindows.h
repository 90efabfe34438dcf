#pragma once

#include "platform/FloatingWindows.h"

#include <QAbstractNativeEventFilter>

// The X11 way: the EWMH hints a window gives before it is mapped, and the
// compositing manager's selection (_NET_WM_CM_S<screen>) as the sign of a
// compositor, followed through XFixes as compositors start and stop. Speaks over
// Qt's own connection; does nothing without one (another platform plugin).
class X11FloatingWindows final : public FloatingWindows, private QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11FloatingWindows(QObject* parent = nullptr);
    ~X11FloatingWindows() override;

    void prepare(QWindow& window) override;
    bool hasCompositor() const override { return m_compositor; }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool readCompositor() const;

    unsigned long m_selection = 0; // the atom _NET_WM_CM_S<screen>
    int m_xfixesEvents = -1;       // XFixes' first event code; -1: no XFixes
    bool m_compositor = false;
};
