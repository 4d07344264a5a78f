// X requests for the tests, made outside the toolkit (the X headers stay out of the tests that
// use them): the display's top-level windows as another X client sees them, through a
// connection of its own, and requests on a gone id over the toolkit's connection.
#pragma once

#include <vector>

struct StackedWindow {
    int x, y, width, height;
};

// The shown top-level windows of the display from bottom to top (empty without a display).
std::vector<StackedWindow> DisplayStackingOrder();
// Those of them that a process made (by the process id the toolkit gives its windows): tests
// that run beside each other on one display see only their own.
std::vector<StackedWindow> ProcessStackingOrder(int pid);
// Whether the X server's input focus is in the shown top-level window at (x, y) of width x height.
bool InputFocusIsOn(int x, int y, int width, int height);

// Destroys the shown top-level window titled title, as another X client (a window manager or
// xdotool) may; false when no such window is shown.
bool DestroyTopLevelWindowTitled(const char* title);
// Asks the shown top-level window titled title to close, as a window manager does when its
// user clicks the window's close button (WM_DELETE_WINDOW); false when no such window is shown.
bool AskToCloseTopLevelWindowTitled(const char* title);

// Moves the shown top-level window at (x, y) of width x height to (toX, toY), as another X
// client (a window manager, `xdotool windowmove`) may; false when no such window is shown.
bool MoveTopLevelWindowAt(int x, int y, int width, int height, int toX, int toY);

// Gives the X server's input focus to the shown top-level window at (x, y) of width x height, as
// a window manager does when its user clicks that window; false when no such window is shown.
bool GiveInputFocusTo(int x, int y, int width, int height);

// On the given connection (an Xlib Display*), makes requests on an id of its own that names
// nothing, as the toolkit does on a window another client destroyed and on what it made from
// it: a map, a pixmap made and freed, a graphics context made, drawn with and freed. Each is
// answered with an error (BadWindow, BadDrawable, BadPixmap, BadGC). Returns whether the
// connection still answers a request afterwards.
bool MakeRequestsOnAGoneId(void* connection);
