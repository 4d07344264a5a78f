// The display's top-level windows as another X client sees them, through a connection of its
// own (the X headers stay out of the tests that use it).
#pragma once

#include <vector>

struct StackedWindow {
    int x, y, width, height;
};

// The shown top-level windows of the display from bottom to top (empty without a display).
std::vector<StackedWindow> DisplayStackingOrder();

// Destroys the shown top-level window titled title, as another X client (a window manager or
// xdotool) may; false when no such window is shown.
bool DestroyTopLevelWindowTitled(const char* title);
