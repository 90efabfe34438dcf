// What a window manager does to a window, for benchmarks on an X server without
// one: `window_state close <id>` asks the window to close (WM_DELETE_WINDOW, as a
// title bar's close button does); `window_state minimise <id>` unmaps it and marks
// it iconic (WM_STATE), as a window manager minimising it would.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc != 3 || (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "minimise") != 0)) {
        std::fprintf(stderr, "usage: window_state close|minimise <window id>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_state: no display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[2], nullptr, 0);
    if (std::strcmp(argv[1], "close") == 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    } else {
        const Atom wmState = XInternAtom(display, "WM_STATE", False);
        const long iconic[2] = {IconicState, None};
        XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(iconic), 2);
        XUnmapWindow(display, window);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
