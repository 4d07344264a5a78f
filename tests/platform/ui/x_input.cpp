#include "tests/platform/ui/x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Over a connection of its own, with the test extension: calls make(display), then waits until
// the X server has taken what it asked.
template <typename Make>
bool WithTestExtension(Make make) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool done = XTestQueryExtension(display, &event, &error, &major, &minor) && make(display);
    XSync(display, False);
    XCloseDisplay(display);
    return done;
}

}  // namespace

bool ClickOnScreen(int x, int y) {
    return WithTestExtension([x, y](Display* display) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        return true;
    });
}

bool TypeKeys(const std::vector<std::string>& keys) {
    return WithTestExtension([&keys](Display* display) {
        for (const std::string& key : keys) {
            const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
            if (!code) return false;
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
        return true;
    });
}
