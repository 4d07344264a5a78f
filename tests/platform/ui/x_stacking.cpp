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
