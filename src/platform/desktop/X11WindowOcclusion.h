#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <optional>

#include <xcb/xcb.h>

class QWindow;

// Follows, on X11, what hides the app's windows without Qt's exposure changing:
// another window covering one whole (its visibility, which Qt does not ask the
// server for, so this asks for it when a window is mapped), the window manager's
// _NET_WM_STATE_HIDDEN, and the window's workspace (_NET_WM_DESKTOP) against the
// one shown (the root's _NET_CURRENT_DESKTOP). Keeps the outcome on each window
// (`WindowOcclusion`). Reads the server only when one of these changes, on Qt's
// own connection; does nothing on another platform.
class X11WindowOcclusion final : public QAbstractNativeEventFilter
{
public:
    X11WindowOcclusion();
    ~X11WindowOcclusion() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct State
    {
        bool covered = false;
        bool hidden = false;
        quint32 desktop = allDesktops;
    };
    static constexpr quint32 allDesktops = 0xFFFFFFFF;

    QWindow* windowOf(xcb_window_t id) const;
    void follow(xcb_window_t id);
    void readState(xcb_window_t id, State& state) const;
    std::optional<quint32> readCardinal(xcb_window_t id, xcb_atom_t property) const;
    void apply(QWindow& window, const State& state) const;
    void applyAll();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_wmState = 0;
    xcb_atom_t m_hiddenState = 0;
    xcb_atom_t m_wmDesktop = 0;
    xcb_atom_t m_currentDesktop = 0;
    quint32 m_shownDesktop = allDesktops;
    QHash<xcb_window_t, State> m_states;
};
