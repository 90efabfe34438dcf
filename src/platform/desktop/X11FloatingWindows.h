#pragma once

#include "platform/FloatingWindows.h"

// The X11 way: the EWMH states a window asks for before it is mapped, and the
// compositing manager's selection (_NET_WM_CM_S<screen>) as the sign of a
// compositor. Speaks over Qt's own connection; does nothing without one (another
// platform plugin).
class X11FloatingWindows final : public FloatingWindows
{
public:
    void prepare(QWindow& window) override;
    bool hasCompositor() const override;
};
