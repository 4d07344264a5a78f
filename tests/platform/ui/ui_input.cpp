/*
 * Clicks a window's client point by moving the pointer there.
 */
#include "tests/platform/ui/ui_input.h"

#include <wx/uiaction.h>

#include "platform/ui/winuser.h"

namespace tavo::test {

void ClickAt(HWND hwnd, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    wxUIActionSimulator input;
    // MouseMove takes screen coordinates; MouseClick then acts wherever the pointer is.
    input.MouseMove(pt.x, pt.y);
    input.MouseClick();
}

}  // namespace tavo::test
