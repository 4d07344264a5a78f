#include "tests/platform/ui/x_stacking.h"

#include <X11/Xlib.h>

#include <cstring>

std::vector<StackedWindow> DisplayStackingOrder() {
    std::vector<StackedWindow> order;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return order;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
                order.push_back(StackedWindow{a.x, a.y, a.width, a.height});
        }
    }
    if (children) XFree(children);
    XCloseDisplay(display);
    return order;
}

bool DestroyTopLevelWindowTitled(const char* title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    bool destroyed = false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !destroyed; ++i) {
            XWindowAttributes a{};
            char* name = nullptr;
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(display, children[i], &name) && std::strcmp(name, title) == 0) {
                XDestroyWindow(display, children[i]);
                destroyed = true;
            }
            if (name) XFree(name);
        }
    }
    if (children) XFree(children);
    XSync(display, False);
    XCloseDisplay(display);
    return destroyed;
}

bool MakeRequestsOnAGoneId(void* connection) {
    auto* display = static_cast<Display*>(connection);
    const XID gone = XAllocID(display);  // never made: as a destroyed window's id
    XMapWindow(display, gone);
    XFreePixmap(display, gone);
    const Pixmap pixmap = XCreatePixmap(display, gone, 4, 4, 24);
    XFreePixmap(display, pixmap);
    GC gc = XCreateGC(display, gone, 0, nullptr);
    XSetForeground(display, gc, 1);
    XDrawPoint(display, pixmap, gc, 1, 1);
    XFreeGC(display, gc);
    XSync(display, False);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, DefaultRootWindow(display), &attributes) != 0;
}
