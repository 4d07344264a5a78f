// Real input for window tests: the X server receives it as if from the user (XTest through
// wxWidgets), so it reaches widgets the way a user's clicks do.
#pragma once

#include "platform/win/types.h"

namespace tavo::test {

// A left click at a point of a window's client area.
void ClickAt(HWND hwnd, int x, int y);

}  // namespace tavo::test
