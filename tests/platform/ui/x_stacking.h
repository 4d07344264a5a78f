// The display's stacking of its top-level windows, read through a connection of its own (the
// X headers stay out of the tests that use it).
#pragma once

#include <vector>

struct StackedWindow {
    int x, y, width, height;
};

// The shown top-level windows of the display from bottom to top (empty without a display).
std::vector<StackedWindow> DisplayStackingOrder();
