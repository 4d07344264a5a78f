// A popup menu shown on the screen and answered with real mouse input (alone on the display).
#include <gtest/gtest.h>
#include <wx/popupwin.h>
#include <wx/uiaction.h>

#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"

namespace {

POINT g_target;
const wxPoint kInsideMenu(150 + 20, 150 + 32);

// Runs inside the menu's loop: once the menu is on the screen, clicks the point.
void CALLBACK ClickTarget(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    wxWindow* shown = wxFindWindowAtPoint(kInsideMenu);
    if (!shown || !dynamic_cast<wxPopupTransientWindow*>(wxGetTopLevelParent(shown)) ||
        !shown->IsShownOnScreen())
        return;  // not yet
    KillTimer(hwnd, id);
    wxUIActionSimulator sim;
    sim.MouseMove(g_target.x, g_target.y);
    sim.MouseClick();
}

TEST(PopupInput, ClickedItemIsReturned) {
    ASSERT_TRUE(tavo::ui::InitUi());
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 300,
                               nullptr, nullptr));
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 101, "One");
    menu.AppendMenu(MF_STRING, 102, "Two");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 103, "Three");
    // Items are 20 pixels high below a 2-pixel edge: "Two" spans y + 22 to y + 42.
    g_target = POINT{kInsideMenu.x, kInsideMenu.y};
    owner.SetTimer(1, 10, ClickTarget);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 150, 150, &owner), 102);

    // A click outside closes it without a command.
    g_target = POINT{380, 380};
    owner.SetTimer(1, 10, ClickTarget);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 150, 150, &owner), 0);
    owner.DestroyWindow();
}

}  // namespace
