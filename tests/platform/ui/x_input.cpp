/*
 * Sends synthetic clicks and key presses through one helper, which opens a connection, checks for
 * XTest, runs the caller's requests and closes again. Both functions pass those requests as a
 * lambda whose result becomes theirs.
 */
#include "tests/platform/ui/x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Runs send on a connection of its own that offers XTest; what it sent reaches the server
// before the connection closes.
template <typename Send>
bool WithXTest(Send send) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool done = XTestQueryExtension(display, &event, &error, &major, &minor) && send(display);
    XSync(display, False);
    XCloseDisplay(display);
    return done;
}

}  // namespace

bool XClickAt(int x, int y, unsigned button) {
    return WithXTest([&](Display* display) {
        // The -1 means the screen the pointer is on; CurrentTime, which is 0, serves as the delay,
        // so no event waits.
        return XTestFakeMotionEvent(display, -1, x, y, CurrentTime) &&
               XTestFakeButtonEvent(display, button, True, CurrentTime) &&
               XTestFakeButtonEvent(display, button, False, CurrentTime);
    });
}

bool XPressKey(const char* keysymName) {
    return WithXTest([&](Display* display) {
        const KeySym keysym = XStringToKeysym(keysymName);
        // Keycode 0 belongs to no key, so an unknown name and a keysym absent from the keyboard
        // map both give false.
        const KeyCode key = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
        return key != 0 && XTestFakeKeyEvent(display, key, True, CurrentTime) &&
               XTestFakeKeyEvent(display, key, False, CurrentTime);
    });
}
