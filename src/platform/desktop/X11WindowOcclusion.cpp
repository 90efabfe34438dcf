/*
 * Turns X11 events into one occluded flag per window. The constructor looks up the atoms, reads
 * the workspace shown and takes up the windows already visible; after that the native event filter
 * does the work. Each event updates a window's entry in m_states, or the shared m_shownDesktop,
 * and the result is then worked out afresh from the stored state. Windows enter the map when
 * mapped and leave it when destroyed, and events for windows outside the map change nothing.
 */
#include "platform/desktop/X11WindowOcclusion.h"

#include "platform/WindowOcclusion.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace {

// xcb hands out replies allocated with malloc, which the caller must release with free.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T* answer)
{
    return Reply<T>(answer, &std::free);
}

// Adds to what this client already asks of a window, which Qt chose.
void selectMore(xcb_connection_t* connection, xcb_window_t window, uint32_t mask)
{
    // Setting the event mask replaces this client's whole mask for the window, so the present one
    // is read first and the new bits are joined to it. Sending `mask` alone would stop events Qt
    // relies on.
    const auto attributes =
        reply(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes || (attributes->your_event_mask & mask) == mask)
        return;
    const uint32_t value = attributes->your_event_mask | mask;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &value);
}

} // namespace

X11WindowOcclusion::X11WindowOcclusion()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display())
        return;
    m_connection = x11->connection();
    m_root = xcb_window_t(DefaultRootWindow(x11->display()));

    const std::array<QByteArrayView, 4> names{"_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_DESKTOP",
                                              "_NET_CURRENT_DESKTOP"};
    // All four requests go out before the first answer is awaited, which costs about one round
    // trip instead of four.
    std::array<xcb_intern_atom_cookie_t, 4> cookies{};
    for (size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(m_connection, 0, uint16_t(names[i].size()), names[i].data());
    std::array<xcb_atom_t*, 4> atoms{&m_wmState, &m_hiddenState, &m_wmDesktop, &m_currentDesktop};
    for (size_t i = 0; i < cookies.size(); ++i) {
        if (const auto atom = reply(xcb_intern_atom_reply(m_connection, cookies[i], nullptr)))
            *atoms[i] = atom->atom;
    }

    // The workspace shown is the root's property: its changes are told to whoever asks.
    selectMore(m_connection, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE);
    // When the root has no readable value, allDesktops stands in, and no window then counts as
    // being on another workspace.
    m_shownDesktop = readCardinal(m_root, m_currentDesktop).value_or(allDesktops);
    qGuiApp->installNativeEventFilter(this);
    // Windows mapped before the filter was installed send no further map event, so they are taken
    // up here.
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() && window->isVisible())
            follow(xcb_window_t(window->winId()));
    }
    xcb_flush(m_connection);
}

X11WindowOcclusion::~X11WindowOcclusion()
{
    if (m_connection && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool X11WindowOcclusion::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_connection || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client through SendEvent; masked off, both
    // kinds match the same case.
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        // A map event can also be reported through the parent, with `event` naming the parent;
        // only the window's own report is taken.
        if (map->event == map->window && windowOf(map->window))
            follow(map->window);
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        // Unmapped, a window is Qt's to call unexposed; mapped again, the server
        // tells its visibility anew.
        const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        // Only `covered` is reset: the hidden state and the desktop come from properties, which
        // have events of their own.
        if (auto it = m_states.find(unmap->window); it != m_states.end() && it->covered) {
            it->covered = false;
            if (QWindow* window = windowOf(unmap->window))
                apply(*window, *it);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: m_states.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window); break;
    case XCB_VISIBILITY_NOTIFY: {
        const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
        if (auto it = m_states.find(visibility->window); it != m_states.end()) {
            // Partly covered counts as visible; only a window with nothing left showing is
            // covered.
            it->covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
            if (QWindow* window = windowOf(visibility->window))
                apply(*window, *it);
        }
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window == m_root && property->atom == m_currentDesktop) {
            m_shownDesktop = readCardinal(m_root, m_currentDesktop).value_or(allDesktops);
            // A workspace switch can change the outcome for every followed window, though none of
            // their own properties changed.
            applyAll();
        } else if (property->atom == m_wmState || property->atom == m_wmDesktop) {
            if (auto it = m_states.find(property->window); it != m_states.end()) {
                readState(property->window, *it);
                if (QWindow* window = windowOf(property->window))
                    apply(*window, *it);
            }
        }
        break;
    }
    default: break;
    }
    // The event is only observed; returning true would keep it from Qt.
    return false;
}

QWindow* X11WindowOcclusion::windowOf(xcb_window_t id) const
{
    // A handful of windows: looked through only on the rare events above.
    for (QWindow* window : QGuiApplication::allWindows()) {
        // handle() is tested first because winId() would create a native window for a QWindow that
        // has none yet.
        if (window->handle() && xcb_window_t(window->winId()) == id)
            return window;
    }
    return nullptr;
}

void X11WindowOcclusion::follow(xcb_window_t id)
{
    // Qt asks for no visibility events; from now on the server sends one whenever
    // the window's share of the screen changes between none, some and all.
    if (!m_states.contains(id))
        selectMore(m_connection, id, XCB_EVENT_MASK_VISIBILITY_CHANGE);
    // Inserts a default entry on the first map and reuses it on later ones. The reference holds
    // only while nothing is inserted into or removed from the hash.
    State& state = m_states[id];
    state.covered = false; // just mapped: on top of its siblings
    readState(id, state);
    if (QWindow* window = windowOf(id))
        apply(*window, state);
}

void X11WindowOcclusion::readState(xcb_window_t id, State& state) const
{
    // Cleared first, so a missing or unreadable property leaves the window not hidden.
    state.hidden = false;
    const auto states = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, id, m_wmState, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (states && states->format == 32 && states->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(states.get()));
        // The length is in bytes: 12 bytes hold 3 atoms. The request asks for at most 64 units of
        // 32 bits, so 64 atoms.
        const int count = xcb_get_property_value_length(states.get()) / int(sizeof(xcb_atom_t));
        state.hidden = std::find(atoms, atoms + count, m_hiddenState) != atoms + count;
    }
    state.desktop = readCardinal(id, m_wmDesktop).value_or(allDesktops);
}

std::optional<quint32> X11WindowOcclusion::readCardinal(xcb_window_t id, xcb_atom_t property) const
{
    const auto value = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, id, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // A property of another type is answered with its real type and no data, and a missing one
    // with format 0. These checks must pass before the four bytes are read.
    if (!value || value->format != 32 || value->type != XCB_ATOM_CARDINAL
        || xcb_get_property_value_length(value.get()) < 4)
        return std::nullopt;
    return *static_cast<const quint32*>(xcb_get_property_value(value.get()));
}

void X11WindowOcclusion::apply(QWindow& window, const State& state) const
{
    // A window on desktop 2 while 0 is shown is elsewhere; with 0xFFFFFFFF on either side it is
    // not, since that means every desktop or an unknown one.
    const bool elsewhere =
        state.desktop != allDesktops && m_shownDesktop != allDesktops && state.desktop != m_shownDesktop;
    // One reason is enough, and because all three are kept apart, the end of one does not uncover
    // a window still hidden by another.
    WindowOcclusion::setOccluded(window, state.covered || state.hidden || elsewhere);
}

void X11WindowOcclusion::applyAll()
{
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
        if (QWindow* window = windowOf(it.key()))
            apply(*window, it.value());
    }
}
