#include "platform/desktop/X11HotkeySource.h"

#include "platform/desktop/ModifierKeys.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

X11HotkeySource::X11HotkeySource(QObject* parent) : HotkeySource(parent)
{
    connect(&m_local, &ModifierKeyFilter::heldChanged, this, &X11HotkeySource::publish);
}

X11HotkeySource::~X11HotkeySource()
{
    stop();
}

bool X11HotkeySource::waylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool X11HotkeySource::start()
{
    if (m_running)
        return m_global;
    m_running = true;
    m_global = openDisplay() && !waylandSession();
    if (!m_global)
        m_local.install();
    if (m_display)
        reconcile(); // keys already held count from the start
    return m_global;
}

void X11HotkeySource::stop()
{
    if (!m_running)
        return;
    m_running = false;
    closeDisplay();
    m_local.remove();
    m_heldKeys.clear();
    m_reported = {};
}

bool X11HotkeySource::openDisplay()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return false;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2; // raw events also while another client grabs the keyboard
    if (!XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error)
        || XIQueryVersion(m_display, &major, &minor) != Success || major < 2) {
        closeDisplay();
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
    // The focus moving (a window manager names the window in the root's
    // _NET_ACTIVE_WINDOW; without one the root window hears of it) is when a
    // release may have gone unseen.
    XSelectInput(m_display, DefaultRootWindow(m_display), FocusChangeMask | PropertyChangeMask);
    readKeyboardMapping();
    XFlush(m_display);
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Keys that are no modifiers, typed while none is held, leave nothing to
        // mend: reading the key map then would only hold them up on their way to
        // the app's own window, whose events wait behind this round trip.
        if (readEvents() || !m_heldKeys.isEmpty())
            reconcile();
    });
    return true;
}

void X11HotkeySource::closeDisplay()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_display)
        XCloseDisplay(m_display);
    m_display = nullptr;
}

void X11HotkeySource::readKeyboardMapping()
{
    m_modifierKeys.clear();
    int first = 0;
    int last = 0;
    XDisplayKeycodes(m_display, &first, &last);
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(m_display, KeyCode(first), last - first + 1, &perCode);
    if (!syms)
        return;
    for (int code = first; code <= last; ++code) {
        for (int level = 0; level < perCode; ++level) {
            if (const auto modifier = modifierOfKeysym(syms[(code - first) * perCode + level])) {
                m_modifierKeys.insert(code, *modifier);
                break;
            }
        }
    }
    XFree(syms);
}

// Takes what Xlib has read or can read without waiting. Focus changes carry
// nothing to take: they only bring a reconcile after the batch. True when the
// batch held anything but keys that are no modifiers.
bool X11HotkeySource::readEvents()
{
    bool more = false;
    while (m_display && XEventsQueued(m_display, QueuedAfterReading) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            readKeyboardMapping();
            more = true;
            continue;
        }
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != m_xiOpcode
            || (cookie.evtype != XI_RawKeyPress && cookie.evtype != XI_RawKeyRelease)) {
            more = true;
            continue;
        }
        if (!XGetEventData(m_display, &cookie))
            continue;
        const int code = static_cast<const XIRawEvent*>(cookie.data)->detail;
        XFreeEventData(m_display, &cookie);
        if (!m_modifierKeys.contains(code))
            continue;
        more = true;
        if (cookie.serial < m_snapshotSerial)
            continue;
        if (cookie.evtype == XI_RawKeyPress)
            m_heldKeys.insert(code);
        else
            m_heldKeys.remove(code);
        publish();
    }
    return more;
}

void X11HotkeySource::reconcile()
{
    if (!m_display)
        return;
    // Events the server sends after this request carry its number; older ones
    // that arrive with its answer are already in the map it returns.
    m_snapshotSerial = NextRequest(m_display);
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    ++m_keymapReads;
    m_heldKeys.clear();
    for (auto it = m_modifierKeys.cbegin(); it != m_modifierKeys.cend(); ++it) {
        const int code = it.key();
        if (keys[code / 8] & (1 << (code % 8)))
            m_heldKeys.insert(code);
    }
    publish();
    readEvents(); // the answer may have brought newer events, which the notifier will not announce
}

void X11HotkeySource::publish()
{
    if (!m_running)
        return;
    Modifiers held = m_local.held();
    for (const int code : std::as_const(m_heldKeys))
        held |= m_modifierKeys.value(code);
    if (held == m_reported)
        return;
    m_reported = held;
    Q_EMIT modifiersChanged(held);
}
