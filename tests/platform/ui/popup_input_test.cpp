// A popup menu shown on the screen and answered with real mouse input (alone on the display).
#include <gtest/gtest.h>
#include <wx/popupwin.h>
#include <wx/uiaction.h>

#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"
#include "tests/platform/ui/ui_input.h"

namespace {

POINT g_target;
const wxPoint kInsideMenu(150 + 20, 150 + 32);

// Whether the menu is on the screen.
bool MenuShown() {
    wxWindow* shown = wxFindWindowAtPoint(kInsideMenu);
    return shown && dynamic_cast<wxPopupTransientWindow*>(wxGetTopLevelParent(shown)) &&
           shown->IsShownOnScreen();
}

// Runs inside the menu's loop: once the menu is on the screen, clicks the point.
void CALLBACK ClickTarget(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    if (!MenuShown()) return;  // not yet
    KillTimer(hwnd, id);
    wxUIActionSimulator sim;
    sim.MouseMove(g_target.x, g_target.y);
    sim.MouseClick();
}

bool g_escapeIgnored = false;

// A minute after Esc the menu is still up: a click outside closes it.
void CALLBACK CloseByClick(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    g_escapeIgnored = true;
    tavo::test::ClickAt(hwnd, 250, 250);
}

// Runs inside the menu's loop: once the menu is on the screen, presses Esc.
void CALLBACK PressEscape(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    if (!MenuShown()) return;  // not yet
    KillTimer(hwnd, id);
    wxUIActionSimulator sim;
    sim.Char(WXK_ESCAPE);
    SetTimer(hwnd, 2, 60000, CloseByClick);
}

// A window that counts the left buttons pressed on it and the keys it gets.
class ClickCounter : public CWnd {
public:
    int presses = 0;
    int keys = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) ++presses;
        if (message == WM_KEYDOWN) ++keys;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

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

// Esc closes a menu, and the next click reaches the window under the pointer.
TEST(PopupInput, ClickAfterEscapeArrives) {
    ASSERT_TRUE(tavo::ui::InitUi());
    ClickCounter owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 300,
                               nullptr, nullptr));
    // Clicks until the window is on the screen and takes clicks.
    for (int i = 0; i < 20 && owner.presses == 0; ++i) {
        tavo::test::ClickAt(owner.m_hWnd, 250, 250);
        tavo::ui::RunLoopUntil([&] { return owner.presses > 0; }, 500);
    }
    ASSERT_GT(owner.presses, 0);
    // The window has the keyboard, as the player's window had.
    owner.SetFocus();
    for (int i = 0; i < 20 && owner.keys == 0; ++i) {
        wxUIActionSimulator().Char('a');
        tavo::ui::RunLoopUntil([&] { return owner.keys > 0; }, 500);
    }
    ASSERT_GT(owner.keys, 0);
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 101, "One");
    menu.AppendMenu(MF_STRING, 102, "Two");
    owner.SetTimer(1, 10, PressEscape);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 150, 150, &owner), 0);
    owner.KillTimer(2);
    EXPECT_FALSE(g_escapeIgnored) << "Esc left the menu up";
    const int before = owner.presses;
    tavo::test::ClickAt(owner.m_hWnd, 250, 250);
    EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return owner.presses > before; }, 60000));
    owner.DestroyWindow();
}

}  // namespace
