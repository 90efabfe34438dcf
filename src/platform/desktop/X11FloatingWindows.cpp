#include "platform/desktop/X11FloatingWindows.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <array>
#include <cstring>

namespace {

Display* qtDisplay()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

void setCardinal(Display* display, Window window, const char* property, unsigned long value)
{
    XChangeProperty(display, window, XInternAtom(display, property, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

} // namespace

X11FloatingWindows::X11FloatingWindows(QObject* parent) : FloatingWindows(parent)
{
    Display* display = qtDisplay();
    if (!display)
        return;
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    m_selection = XInternAtom(display, selection.constData(), False);
    m_compositor = readCompositor();
    // The selection's owner is the running compositor: XFixes tells of every new
    // owner, and of the owner's window or connection going, on Qt's connection,
    // where the event filter hears it.
    int errors = 0;
    if (XFixesQueryExtension(display, &m_xfixesEvents, &errors)) {
        XFixesSelectSelectionInput(display, DefaultRootWindow(display), m_selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        XFlush(display);
        qGuiApp->installNativeEventFilter(this);
    } else {
        m_xfixesEvents = -1;
    }
}

X11FloatingWindows::~X11FloatingWindows()
{
    if (m_xfixesEvents >= 0 && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool X11FloatingWindows::readCompositor() const
{
    Display* display = qtDisplay();
    return display && XGetSelectionOwner(display, m_selection) != None;
}

bool X11FloatingWindows::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    // An xcb_xfixes_selection_notify_event_t: its type, subtype and sequence, then
    // the window, the new owner and the selection, 32 bits each.
    const auto* bytes = static_cast<const unsigned char*>(message);
    if ((bytes[0] & 0x7f) != m_xfixesEvents + XFixesSelectionNotify)
        return false;
    quint32 selection = 0;
    std::memcpy(&selection, bytes + 12, sizeof selection);
    if (selection != m_selection)
        return false;
    // Asked again rather than taken from the event: a compositor that replaces
    // another sends two, and only the last state counts.
    const bool compositor = readCompositor();
    if (compositor != m_compositor) {
        m_compositor = compositor;
        Q_EMIT compositorChanged();
    }
    return false; // Qt follows the selection too
}

void X11FloatingWindows::prepare(QWindow& window)
{
    Display* display = qtDisplay();
    if (!display)
        return;
    const Window id = Window(window.winId());
    // Read by the window manager when the window is mapped; Qt adds its own
    // states (above others) to these rather than replacing them.
    std::array<Atom, 3> states{
        XInternAtom(display, "_NET_WM_STATE_STICKY", False),
        XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
        XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False),
    };
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
    // Some window managers (openbox) drop the sticky state and put the window on
    // the workspace of the moment; every one of them reads the desktop it is to
    // be on at mapping, and 0xFFFFFFFF is all of them.
    setCardinal(display, id, "_NET_WM_DESKTOP", 0xFFFFFFFFUL);
    // No shadow under the whole invisible panel. picom and compton read
    // _COMPTON_SHADOW; xcompmgr draws none under a window with an alpha channel,
    // which the panel has whenever a compositor runs (it is made again when one
    // starts). KWin and Mutter shadow only decorated windows, or as a client asks
    // through _KDE_NET_WM_SHADOW or _GTK_FRAME_EXTENTS, which the panel leaves
    // unset. The window type stays the utility type Qt gives a tool window: a dock
    // or notification type would change where window managers stack and place it.
    setCardinal(display, id, "_COMPTON_SHADOW", 0);
    XFlush(display);
}
