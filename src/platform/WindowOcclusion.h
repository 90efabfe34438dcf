#pragma once

#include <QObject>
#include <QVariant>

// Whether the window system hides a window that it still counts as exposed:
// covered whole by other windows, marked hidden, or on a workspace other than
// the one shown. Qt's exposure follows none of these on X11, so the desktop's
// watcher (`X11WindowOcclusion`) keeps the fact on each of the app's windows, as
// a property of the window object: a change reaches the window as a
// QEvent::DynamicPropertyChange, and whoever follows a window's exposure reads it
// there without knowing which watcher, if any, keeps it.
namespace WindowOcclusion {

inline constexpr char property[] = "pendroOccluded";

inline bool occluded(const QObject& window)
{
    return window.property(property).toBool();
}

inline void setOccluded(QObject& window, bool occluded)
{
    if (WindowOcclusion::occluded(window) != occluded)
        window.setProperty(property, occluded);
}

} // namespace WindowOcclusion
