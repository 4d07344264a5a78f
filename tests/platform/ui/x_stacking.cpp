/*
 * Inspects and changes the X server's windows, mostly by walking the root window's children. One
 * template does the walk: the listing functions pass a visitor that collects and returns false,
 * while those that destroy, close, move or focus a window pass one that returns true at the match,
 * which ends the walk and becomes their result. The focus check climbs from the focus window
 * towards the root instead, and the last function works on a connection that its caller owns.
 */
#include "tests/platform/ui/x_stacking.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace {

// Over a connection of its own, calls visit(display, window, attributes) for each shown
// top-level window of the display from bottom to top until visit returns true; returns whether
// one did (false without a display). What visit asked is done before the connection closes.
template <typename Visit>
bool VisitShownTopLevelWindows(Visit visit) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    bool done = false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !done; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
                done = visit(display, children[i], a);
        }
    }
    if (children) XFree(children);
    // Requests such as XDestroyWindow get no reply and may still sit in Xlib's buffer; the sync
    // waits until the server has processed them.
    XSync(display, False);
    XCloseDisplay(display);
    return done;
}

}  // namespace

std::vector<StackedWindow> DisplayStackingOrder() {
    std::vector<StackedWindow> order;
    VisitShownTopLevelWindows([&](Display*, Window, const XWindowAttributes& a) {
        order.push_back(StackedWindow{a.x, a.y, a.width, a.height});
        return false;
    });
    return order;
}

std::vector<StackedWindow> ProcessStackingOrder(int pid) {
    std::vector<StackedWindow> order;
    VisitShownTopLevelWindows([&](Display* display, Window w, const XWindowAttributes& a) {
        const Atom property = XInternAtom(display, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads one 32-bit item and leaves the property in place. A window without it, or with one
        // of another type or format, gets the owner -1, which matches no process id.
        const bool read = XGetWindowProperty(display, w, property, 0, 1, False, XA_CARDINAL, &type,
                                             &format, &items, &after, &data) == Success &&
                          data && format == 32 && items == 1;
        // Xlib returns items of format 32 as longs even where a long has 64 bits, hence the cast
        // to long.
        const long owner = read ? *reinterpret_cast<const long*>(data) : -1;
        if (data) XFree(data);
        if (owner == pid) order.push_back(StackedWindow{a.x, a.y, a.width, a.height});
        return false;
    });
    return order;
}

bool InputFocusIsOn(int x, int y, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // The top-level window that holds the focus window: the root's child above it.
    const Window rootWindow = DefaultRootWindow(display);
    // With focus on window 30, inside 20, inside top-level 10, w goes 30, 20, 10; the parent of 10
    // is the root, so focus becomes 10. Focus on the root itself skips the loop.
    for (Window w = focus; w && w != PointerRoot && w != rootWindow;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == rootWindow) {
            focus = w;
            break;
        }
        w = parent;
    }
    XWindowAttributes a{};
    // None is 0 and PointerRoot is 1: neither is a real window, so the comparison keeps both from
    // the attribute request.
    const bool on = focus > PointerRoot && XGetWindowAttributes(display, focus, &a) && a.x == x &&
                    a.y == y && a.width == width && a.height == height;
    XCloseDisplay(display);
    return on;
}

namespace {

bool Titled(Display* display, Window w, const char* title) {
    char* name = nullptr;
    // XFetchName returns 0 for a window without a name, so strcmp never gets the null pointer.
    const bool named = XFetchName(display, w, &name) && std::strcmp(name, title) == 0;
    if (name) XFree(name);
    return named;
}

}  // namespace

bool DestroyTopLevelWindowTitled(const char* title) {
    return VisitShownTopLevelWindows([title](Display* display, Window w, const XWindowAttributes&) {
        // The walk runs from the bottom up, so of two shown windows with the same title only the
        // lower one is destroyed.
        const bool named = Titled(display, w, title);
        if (named) XDestroyWindow(display, w);
        return named;
    });
}

bool AskToCloseTopLevelWindowTitled(const char* title) {
    return VisitShownTopLevelWindows([title](Display* display, Window w, const XWindowAttributes&) {
        if (!Titled(display, w, title)) return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server sends the event to the client that created the
        // window, which decides itself whether to close.
        XSendEvent(display, w, False, NoEventMask, &event);
        return true;
    });
}

bool MoveTopLevelWindowAt(int x, int y, int width, int height, int toX, int toY) {
    return VisitShownTopLevelWindows([=](Display* display, Window w, const XWindowAttributes& a) {
        const bool there = a.x == x && a.y == y && a.width == width && a.height == height;
        if (there) XMoveWindow(display, w, toX, toY);
        return there;
    });
}

bool GiveInputFocusTo(int x, int y, int width, int height) {
    return VisitShownTopLevelWindows([=](Display* display, Window w, const XWindowAttributes& a) {
        const bool there = a.x == x && a.y == y && a.width == width && a.height == height;
        if (there) XSetInputFocus(display, w, RevertToParent, CurrentTime);
        return there;
    });
}

bool MakeRequestsOnAGoneId(void* connection) {
    auto* display = static_cast<Display*>(connection);
    const XID gone = XAllocID(display);  // never made: as a destroyed window's id
    XMapWindow(display, gone);
    XFreePixmap(display, gone);
    // Xlib picks the pixmap's id without waiting for the server, so the failed creation still
    // returns an id; that one names nothing either, and freeing it or drawing on it fails in turn.
    const Pixmap pixmap = XCreatePixmap(display, gone, 4, 4, 24);
    XFreePixmap(display, pixmap);
    GC gc = XCreateGC(display, gone, 0, nullptr);
    XSetForeground(display, gc, 1);
    XDrawPoint(display, pixmap, gc, 1, 1);
    XFreeGC(display, gc);
    // Waits until the errors of all requests above have arrived, so the attribute request below
    // tests the connection after them.
    XSync(display, False);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, DefaultRootWindow(display), &attributes) != 0;
}
