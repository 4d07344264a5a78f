// What windows tell each other when they are shown, activated, focused, enabled, moved and
// painted; subclassing windows of control classes; cursors and system values.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"
#include "platform/ui/visible_internal.h"
#include "platform/ui/wnd_internal.h"

namespace {

// Drives windows through the toolkit layer and checks their effects from outside: return values,
// rectangles, pixels and message logs. Most tests pair a small CWnd subclass, whose message map
// feeds a public vector or flag, with a body that performs one operation and compares the log.
// Logs gather until a test clears them, so the order of calls within a body matters. Work that
// goes through a queue is checked after PumpPending or RunLoopUntil has run; direct calls are
// checked at once. Several expectations need a 1024x768 screen.
class StateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tavo::ui::InitUi()); }
};

// The logging handlers do not call the base class, so a log entry shows that the message arrived,
// not that default handling followed.
class CStateWnd : public CWnd {
public:
    std::vector<std::string> seen;
    // Zero means no limit. OnWindowPosChanging reads it whenever a position change is announced.
    int maxWidth = 0;
    // Read at paint time. Changing it alters no pixel until part of the window is invalidated and
    // painted again.
    COLORREF fill = RGB(0, 0, 0);

protected:
    afx_msg void OnShowWindow(BOOL show, UINT) { seen.push_back("show " + std::to_string(show)); }
    afx_msg void OnActivate(UINT state, CWnd*, BOOL) {
        seen.push_back("activate " + std::to_string(state));
    }
    afx_msg void OnKillFocus(CWnd*) { seen.push_back("killfocus"); }
    afx_msg void OnEnable(BOOL enable) { seen.push_back("enable " + std::to_string(enable)); }
    // wnd is the window that was clicked, which may be a child of the one receiving the message,
    // so the logged id names the source. The point is in screen coordinates.
    afx_msg void OnContextMenu(CWnd* wnd, CPoint p) {
        seen.push_back("context " + std::to_string(wnd->GetDlgCtrlID()) + " " +
                       std::to_string(p.x) + "," + std::to_string(p.y));
    }
    // Runs before the change is made, and editing pos in place changes the result. With a maxWidth
    // of 250, a request for 400 becomes 250, while a smaller cx passes untouched.
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos) {
        if (maxWidth && pos->cx > maxWidth) pos->cx = maxWidth;
    }
    // The CPaintDC must be made even if nothing were drawn: its constructor begins the paint and
    // validates the update area, without which WM_PAINT would keep coming.
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, fill);  // clipped to the invalid area
    }
    // Claims the background as done, so the pixels the tests read come from OnPaint alone.
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CStateWnd, CWnd)
ON_WM_SHOWWINDOW()
ON_WM_ACTIVATE()
ON_WM_KILLFOCUS()
ON_WM_ENABLE()
ON_WM_CONTEXTMENU()
ON_WM_WINDOWPOSCHANGING()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST_F(StateTest, ShowActivateFocusEnable) {
    CStateWnd one, two;
    // Both windows are created without WS_VISIBLE, so that showing and activating them are
    // separate steps the test can observe.
    ASSERT_TRUE(one.CreateEx(0, nullptr, "one", WS_POPUP, 100, 100, 200, 100, nullptr, nullptr));
    ASSERT_TRUE(two.CreateEx(0, nullptr, "two", WS_POPUP, 400, 100, 200, 100, nullptr, nullptr));
    CStateWnd child;
    ASSERT_TRUE(
        child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 50), &one, 2));
    EXPECT_FALSE(child.IsWindowVisible());  // its parent is hidden
    child.seen.clear();

    // ShowWindow returns whether the window was visible before the call, not whether it worked:
    // FALSE here, and TRUE when it is hidden near the end.
    EXPECT_FALSE(one.ShowWindow(SW_SHOW));
    EXPECT_TRUE(one.IsWindowVisible());
    EXPECT_TRUE(child.IsWindowVisible());
    EXPECT_EQ(one.seen, (std::vector<std::string>{"show 1", "activate 1"}));
    EXPECT_EQ(CWnd::GetForegroundWindow(), &one);
    one.seen.clear();

    // Takes the focus from the parent, which logs the "killfocus" expected in its list further
    // down. The "activate 0" after it comes from bringing the other window to the front.
    child.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &child);
    // Shows the second window without activating it, so the foreground window has to stay the same
    // until SetForegroundWindow is called.
    two.ShowWindow(SW_SHOWNOACTIVATE);
    EXPECT_EQ(CWnd::GetForegroundWindow(), &one);
    two.SetForegroundWindow();
    EXPECT_EQ(CWnd::GetForegroundWindow(), &two);
    // Activation had given the focus to the window itself.
    EXPECT_EQ(one.seen, (std::vector<std::string>{"killfocus", "activate 0"}));
    EXPECT_EQ(child.seen, std::vector<std::string>{"killfocus"});
    EXPECT_EQ(CWnd::GetFocus(), &two);

    // EnableWindow returns whether the window was disabled before the call, hence FALSE now and
    // TRUE for the call that enables it again.
    EXPECT_FALSE(child.EnableWindow(FALSE));  // it was enabled
    EXPECT_FALSE(child.IsWindowEnabled());
    EXPECT_TRUE(child.EnableWindow(TRUE));
    // The log was not cleared after the focus change, so its "killfocus" still stands first.
    EXPECT_EQ(child.seen, (std::vector<std::string>{"killfocus", "enable 0", "enable 1"}));

    // A right click no one handles becomes WM_CONTEXTMENU, passed up to the parent.
    one.seen.clear();
    CWnd plain;
    ASSERT_TRUE(
        plain.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 50), &one, 3));
    // The position is in client coordinates and the context menu's in screen coordinates. The
    // parent is at 100,100 and the child at 10,10 inside it, so 5,6 becomes 115,116.
    plain.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
    EXPECT_EQ(one.seen, std::vector<std::string>{"context 3 115,116"});

    EXPECT_TRUE(one.ShowWindow(SW_HIDE));
    EXPECT_FALSE(child.IsWindowVisible());
    // Destroying the parent takes its two child windows with it, so they need no calls of their
    // own.
    one.DestroyWindow();
    two.DestroyWindow();
}

TEST_F(StateTest, GeometryZOrderAndText) {
    CStateWnd top;
    ASSERT_TRUE(
        top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    CStateWnd child;
    ASSERT_TRUE(
        child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 50), &top, 4));

    // Centres in the parent's client area: (300 - 100) / 2 = 100 across and (200 - 50) / 2 = 75
    // down. The parent lies at 0,0, so the screen rectangle has the same numbers.
    child.CenterWindow();
    CRect r;
    child.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(100, 75, 200, 125));
    CPoint p(110, 80);
    EXPECT_EQ(CWnd::WindowFromPoint(p), &child);
    child.ScreenToClient(&p);
    EXPECT_EQ(p, CPoint(10, 5));

    top.maxWidth = 250;
    // Asks for a width of 400, which OnWindowPosChanging cuts to 250. The right edge is therefore
    // 20 + 250 = 270, and the height of 100 is kept.
    top.MoveWindow(20, 30, 400, 100);
    top.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(20, 30, 270, 130));

    // The zeros for position and size are ignored because of the two flags. Only the topmost state
    // changes, and the rectangle is compared again afterwards to prove it.
    top.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(top.GetExStyle() & WS_EX_TOPMOST);
    top.SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(top.GetExStyle() & WS_EX_TOPMOST);
    top.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(20, 30, 270, 130));

    // ModifyStyle reports whether the style changed, so adding the same bit a second time returns
    // FALSE.
    EXPECT_TRUE(child.ModifyStyle(0, WS_BORDER));
    EXPECT_FALSE(child.ModifyStyle(0, WS_BORDER));
    EXPECT_TRUE(child.GetStyle() & WS_BORDER);
    LONG style = GetWindowLong(child.m_hWnd, GWL_STYLE);
    // SetWindowLong returns the value it replaced, which is the style just read.
    EXPECT_EQ(SetWindowLong(child.m_hWnd, GWL_STYLE, style | WS_TABSTOP), style);
    EXPECT_TRUE(child.GetStyle() & WS_TABSTOP);
    EXPECT_EQ(child.GetOwner(), &top);  // a child's owner is its parent

    top.SetWindowText("caption");
    CString text;
    top.GetWindowText(text);
    EXPECT_EQ(text, "caption");
    CFont font;
    font.CreateStockObject(DEFAULT_GUI_FONT);
    child.SetFont(&font, FALSE);
    EXPECT_EQ(child.GetFont()->m_hObject, font.m_hObject);
    // Gives up the handle before the CFont goes out of scope, since its destructor would otherwise
    // try to delete a stock object that this test does not own.
    font.Detach();
    top.DestroyWindow();
}

TEST_F(StateTest, PaintingIsClippedToTheInvalidArea) {
    CStateWnd wnd;
    // Set before creation, because a window created visible may be painted as soon as it exists.
    wnd.fill = RGB(10, 20, 30);
    ASSERT_TRUE(
        wnd.CreateEx(0, nullptr, "paint", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr));
    wnd.UpdateWindow();
    wnd.fill = RGB(200, 0, 0);
    // Right and bottom edges are exclusive, so this covers pixels 10 to 19 each way. Point 15,15
    // is inside; 5,5 and 25,15 are outside.
    CRect part(10, 10, 20, 20);
    wnd.InvalidateRect(&part, FALSE);
    wnd.UpdateWindow();
    // OnPaint fills the whole client area with the new colour, so old colour left outside the
    // rectangle can come only from clipping.
    CClientDC dc(&wnd);
    EXPECT_EQ(dc.GetPixel(15, 15), RGB(200, 0, 0));
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(10, 20, 30));
    EXPECT_EQ(dc.GetPixel(25, 15), RGB(10, 20, 30));
    CWindowDC whole(&wnd);  // no frame drawn by this layer: the same picture
    EXPECT_EQ(whole.GetPixel(15, 15), RGB(200, 0, 0));
    EXPECT_EQ(whole.GetPixel(5, 5), RGB(10, 20, 30));
    wnd.DestroyWindow();
}

#ifndef NDEBUG
// Debug builds check that the state of a window is reached on its own thread only.
TEST(StateDeathTest, ReachingAnotherThreadsWindowStateStopsTheProgram) {
    // Runs the death test in a freshly started copy of the program instead of just forking, which
    // matters in a process that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            HWND hwnd = nullptr;
            std::thread t([&] {
                // The window belongs to the short-lived thread. Joining that thread before StateOf
                // guarantees that hwnd is set and leaves ownership as the one thing wrong with the
                // call.
                hwnd = CreateWindowEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 5, 5, nullptr,
                                      nullptr, nullptr, nullptr);
            });
            t.join();
            tavo::ui::StateOf(hwnd);
        },
        "was reached from thread");
}
#endif

// A frame is shown through one cairo surface over the window's backing picture, made again
// only when the backing is (a resize), never a copy per paint.
TEST_F(StateTest, FramesArePresentedThroughOneSurfaceOverTheBacking) {
    CStateWnd wnd;
    ASSERT_TRUE(
        wnd.CreateEx(0, nullptr, "frames", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr));
    tavo::ui::WndState* st = tavo::ui::StateOf(wnd.m_hWnd);
    ASSERT_NE(st, nullptr);
    // The first paint of the toolkit comes once the window is on the screen.
    ASSERT_TRUE(tavo::ui::RunLoopUntil([&] { return st->surface != nullptr; }, 60000));
    // Kept only to compare addresses: an unchanged pointer after a paint shows that no new surface
    // was made.
    const void* surface = st->surface;
    // The surface points straight at the first row of the backing picture, so what is painted
    // there needs no copy to be shown.
    EXPECT_EQ(st->surfacePixels, st->backing.row0);
    // The last colour stays in fill, so the repaint after the resize uses it and the pixel check
    // below depends on it.
    for (COLORREF c : {RGB(1, 2, 3), RGB(200, 100, 50)}) {
        wnd.fill = c;
        wnd.Invalidate(FALSE);
        wnd.UpdateWindow();
        EXPECT_EQ(st->surface, surface);
    }
    // A new size needs a new backing, so the surface must follow it. Its address is not compared
    // here, only its pixels and dimensions.
    wnd.MoveWindow(0, 0, 80, 60);
    wnd.UpdateWindow();
    EXPECT_EQ(st->surfacePixels, st->backing.row0);
    EXPECT_EQ(st->surfaceWidth, 80);
    EXPECT_EQ(st->surfaceHeight, 60);
    // The picture may live in the surface (the display's shared image): letting the surface go
    // keeps the picture with the window.
    tavo::ui::ReleaseBackingSurface(*st);
    EXPECT_EQ(st->surface, nullptr);
    ASSERT_NE(st->backing.row0, nullptr);
    // Reads the last pixel of the 80x60 picture. RGB(200, 100, 50) is C8, 64, 32 in hex, stored
    // with red highest, unlike a COLORREF. The mask drops the top byte, which is not part of the
    // colour.
    EXPECT_EQ(st->backing.Row(59)[79] & 0xFFFFFF, 0xC86432u);
    // Painting after the release must tie a surface to the kept backing again.
    wnd.Invalidate(FALSE);
    wnd.UpdateWindow();
    EXPECT_EQ(st->surfacePixels, st->backing.row0);
    wnd.DestroyWindow();
}

// A handler of a posted message sets a timer and then runs a loop of the toolkit's own (as a
// native modal box does): the drain that runs the handler has not armed the loop's timer for it
// yet, so that loop must take the put-off wake-up itself, or it would sleep past the timer. A
// toolkit timer of a minute is the last guard.
class CNestedWnd : public CWnd {
public:
    bool timerFired = false, guardEnded = false, done = false;
    // Points at a local variable of OnRunNested, so it is set only while that loop may run and
    // cleared before the handler returns. OnTimer tests it for null.
    wxGUIEventLoop* nested = nullptr;

protected:
    afx_msg LRESULT OnRunNested(WPARAM, LPARAM) {
        // Must come before the inner loop starts: a timer set by the handler that then blocks in
        // its own loop is the case under test.
        SetTimer(1, 5, nullptr);
        wxGUIEventLoop loop;
        nested = &loop;
        wxTimer guard;
        // Captures the loop by reference. That holds because the guard is declared after the loop
        // and so is destroyed before it.
        guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            guardEnded = true;
            loop.Exit();
        });
        // Shorter than the 90000 ms the test waits, so a stuck inner loop is ended here first and
        // reported through guardEnded instead of blocking the test.
        guard.StartOnce(60000);
        loop.Run();
        nested = nullptr;
        done = true;
        return 0;
    }
    afx_msg void OnTimer(UINT_PTR id) {
        // Stops the repeating timer at its first tick, so it fires once.
        KillTimer(id);
        timerFired = true;
        if (nested) nested->Exit();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNestedWnd, CWnd)
ON_MESSAGE(WM_USER + 1, OnRunNested)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(StateTest, ALoopInsideAHandlerRunsTheTimersTheHandlerSets) {
    CNestedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "nested", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    tavo::ui::PumpPending();
    wnd.PostMessage(WM_USER + 1);
    // The outer wait cannot see done until the handler returns, which needs the inner loop to end.
    ASSERT_TRUE(tavo::ui::RunLoopUntil([&] { return wnd.done; }, 90000))
        << "the loop inside the handler did not end; its timer fired: " << wnd.timerFired;
    EXPECT_TRUE(wnd.timerFired);
    EXPECT_FALSE(wnd.guardEnded);
    wnd.DestroyWindow();
}

// Show commands of a top-level window: maximised to the work area, minimised and restored
// with the WM_SIZE kinds a frame lays out its panes by.
class CSizeWnd : public CWnd {
public:
    std::vector<std::string> sizes;
    bool refuse = false;
    // Edits the creation data in place, so the 50 asked for below becomes a width of 150.
    // Returning FALSE stops the creation and leaves m_hWnd null.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        cs.style |= WS_BORDER;
        cs.cx = 150;
        return refuse ? FALSE : CWnd::PreCreateWindow(cs);
    }

protected:
    // The first number is the kind of sizing: 0 restored, 1 minimised, 2 maximised. Minimising
    // reports 0x0.
    afx_msg void OnSize(UINT type, int cx, int cy) {
        sizes.push_back(std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSizeWnd, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

TEST_F(StateTest, ShowCommandsMaximiseMinimiseAndRestore) {
    CSizeWnd refused;
    refused.refuse = true;
    EXPECT_FALSE(refused.CreateEx(0, nullptr, "no", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(refused.m_hWnd, nullptr);

    CSizeWnd wnd;  // PreCreateWindow widens it and adds a border
    ASSERT_TRUE(
        wnd.CreateEx(0, nullptr, "show", WS_OVERLAPPEDWINDOW, 100, 100, 50, 100, nullptr, nullptr));
    EXPECT_TRUE(wnd.GetStyle() & WS_BORDER);
    struct Step {
        int command;
        bool visible, iconic, zoomed;
        CRect rect;
        std::vector<std::string> sizes;
    };
    // The normal rectangle is 150 wide, from 100 to 250, because PreCreateWindow replaced the
    // requested width; the height stays 100.
    const CRect normal(100, 100, 250, 200), screen(0, 0, 1024, 768);
    // The steps form one sequence, each starting from the state the last one left. Restoring after
    // minimising a maximised window therefore returns to maximised, not to the normal rectangle.
    // While minimised the window still counts as visible and keeps its rectangle, and hiding it
    // sends no WM_SIZE.
    const Step steps[] = {
        {SW_SHOWNORMAL, true, false, false, normal, {}},
        {SW_SHOWMAXIMIZED, true, false, true, screen, {"2 1024x768"}},
        {SW_MINIMIZE, true, true, true, screen, {"1 0x0"}},
        {SW_RESTORE, true, false, true, screen, {"2 1024x768"}},
        {SW_HIDE, false, false, true, screen, {}},
    };
    // Drops the sizes logged during creation, so the first step can expect none.
    wnd.sizes.clear();
    for (const Step& s : steps) {
        wnd.ShowWindow(s.command);
        EXPECT_EQ(wnd.IsWindowVisible() != FALSE, s.visible) << s.command;
        EXPECT_EQ(IsIconic(wnd.m_hWnd) != FALSE, s.iconic) << s.command;
        EXPECT_EQ(IsZoomed(wnd.m_hWnd) != FALSE, s.zoomed) << s.command;
        CRect r;
        wnd.GetWindowRect(&r);
        EXPECT_EQ(r, s.rect) << s.command;
        EXPECT_EQ(wnd.sizes, s.sizes) << s.command;
        wnd.sizes.clear();
    }
    wnd.DestroyWindow();
}

// Keys typed in a widget reach the focus window through the queue, with virtual-key codes.
class CKeyWnd : public CWnd {
public:
    std::vector<std::string> seen;
    // Logs key presses only and returns FALSE, so the message goes on to be dispatched.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN) seen.push_back("pre " + std::to_string(msg->wParam));
        return FALSE;
    }

protected:
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT) {
        seen.push_back("down " + std::to_string(key) + " x" + std::to_string(repeat));
    }
    // Bit 15 of the flags is the key's transition state, set when the key is being released.
    afx_msg void OnKeyUp(UINT key, UINT, UINT flags) {
        seen.push_back("up " + std::to_string(key) + ((flags & 0x8000) ? " released" : ""));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeyWnd, CWnd)
ON_WM_KEYDOWN()
ON_WM_KEYUP()
END_MESSAGE_MAP()

TEST_F(StateTest, KeysReachTheFocusWindow) {
    CKeyWnd top;
    ASSERT_TRUE(
        top.CreateEx(0, nullptr, "keys", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
    CKeyWnd child;
    ASSERT_TRUE(
        child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &top, 1));
    // The keys are handed in through the top window, but the focus decides which window gets them.
    child.SetFocus();
    // The letter is translated to its virtual-key code: 'a' is 97 as a character and 65 as a key.
    // Return gives 13 and F2 gives 113.
    EXPECT_TRUE(tavo::ui::KeyFromWidget(top.m_hWnd, 'a', WM_KEYDOWN));
    EXPECT_TRUE(tavo::ui::KeyFromWidget(top.m_hWnd, WXK_RETURN, WM_KEYDOWN));
    EXPECT_TRUE(tavo::ui::KeyFromWidget(top.m_hWnd, WXK_F2, WM_KEYUP));
    // A key without a translation is refused and leaves nothing in the queue, so it has no entry
    // in the expected list.
    EXPECT_FALSE(tavo::ui::KeyFromWidget(top.m_hWnd, WXK_NUMPAD_BEGIN, WM_KEYDOWN));
    tavo::ui::PumpPending();
    std::vector<std::string> want = {"pre 65", "down 65 x1", "pre 13", "down 13 x1",
                                     "up 113 released"};
    EXPECT_EQ(child.seen, want);
    // The parent is offered each press before dispatch but handles none, as the child is the
    // target. F2 is missing because it came as a release, which PreTranslateMessage does not log.
    EXPECT_EQ(top.seen, (std::vector<std::string>{"pre 65", "pre 13"}));  // the parent's turn
    top.DestroyWindow();
}

// What the toolkit reports for a frame: menu-bar commands and the close button.
class CBarOwner : public CFrameWnd {
public:
    std::vector<UINT> commands;
    bool closed = false;

protected:
    afx_msg void OnGo() { commands.push_back(100); }
    // The base handler destroys the frame, so the flag is set first.
    afx_msg void OnClose() {
        closed = true;
        CFrameWnd::OnClose();
    }
    // CFrameWnd deletes itself here by default. This frame lives on the stack, so the override
    // must do nothing.
    void PostNcDestroy() override {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBarOwner, CFrameWnd)
ON_COMMAND(100, OnGo)
ON_WM_CLOSE()
END_MESSAGE_MAP()

TEST_F(StateTest, MenuBarCommandsAndCloseButtonBecomeMessages) {
    CBarOwner frame;
    ASSERT_TRUE(
        frame.Create(nullptr, "bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 200, 150)));
    CMenu bar;
    bar.CreateMenu();
    CMenu file;
    file.CreatePopupMenu();
    file.AppendMenu(MF_STRING, 100, "&Go");
    // Detach hands the popup over to the bar; otherwise the CMenu's destructor would destroy a
    // menu still in use.
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.Detach()), "&File");
    ASSERT_TRUE(frame.SetMenu(&bar));
    wxWindow* widget = tavo::ui::StateOf(frame.m_hWnd)->peer;
    auto* wxframe = dynamic_cast<wxFrame*>(widget);
    ASSERT_NE(wxframe, nullptr);
    ASSERT_NE(wxframe->GetMenuBar(), nullptr);
    EXPECT_EQ(wxframe->GetMenuBar()->GetMenuCount(), 1u);

    // Feeds the toolkit the event a pick from the menu bar would cause, with the command id as its
    // id. The handler may run later, hence the wait.
    wxCommandEvent pick(wxEVT_MENU, 100);
    pick.SetEventObject(wxframe);
    wxframe->ProcessWindowEvent(pick);
    EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return !frame.commands.empty(); }, 60000));
    EXPECT_EQ(frame.commands, std::vector<UINT>{100});

    wxframe->Close();  // the title bar's close button
    EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return frame.m_hWnd == nullptr; }, 60000));
    EXPECT_TRUE(frame.closed);
    EXPECT_FALSE(IsMenu(bar.m_hMenu));  // the menu went with its window
}

// --- subclassing ------------------------------------------------------------------------------

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A recognisable answer: 77 proves that the class's own procedure was reached. PlainProc
    // answers 88 to the same message, so the two cannot be confused.
    if (message == WM_USER + 1) return 77;
    return tavo::ui::DefUiWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1) return 88;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class CSub : public CWnd {
public:
    bool presubclassed = false;
    // Called while a window is being attached to the object, which the flag lets the test confirm.
    void PreSubclassWindow() override { presubclassed = true; }

protected:
    afx_msg LRESULT OnOwn(WPARAM, LPARAM) { return 5; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSub, CWnd)
ON_MESSAGE(WM_USER + 2, OnOwn)
END_MESSAGE_MAP()

TEST_F(StateTest, SubclassedWindowsKeepTheirClassBehaviour) {
    tavo::ui::UiClass cls;
    cls.name = "TestControl";
    cls.classProc = ControlProc;
    ASSERT_NE(tavo::ui::RegisterUiClass(cls), 0);
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    // The name differs in case from the registered one, as class names are matched without regard
    // to case. For a child window the menu argument carries the control id, here 5.
    HWND control = CreateWindowEx(0, "testcontrol", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20,
                                  parent.m_hWnd, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(control), nullptr);
    EXPECT_EQ(SendMessage(control, WM_USER + 1, 0, 0), 77);

    CSub sub;
    // Finds the child by its id 5 and attaches it to the object, whose message map then sees
    // messages before the class procedure does.
    ASSERT_TRUE(sub.SubclassDlgItem(5, &parent));
    EXPECT_TRUE(sub.presubclassed);
    EXPECT_EQ(CWnd::FromHandle(control), &sub);
    EXPECT_EQ(sub.SendMessage(WM_USER + 2), 5);
    EXPECT_EQ(sub.SendMessage(WM_USER + 1), 77);  // through DefWindowProc to the class
    EXPECT_EQ(sub.UnsubclassWindow(), control);
    EXPECT_EQ(CWnd::FromHandlePermanent(control), nullptr);
    // Once detached, the control still exists but the object's map is out of the path, so the
    // message that gave 5 now gets 0.
    EXPECT_EQ(SendMessage(control, WM_USER + 2, 0, 0), 0);

    // A window of a class outside this layer gets the window procedure of the objects.
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "TestPlain";
    RegisterClass(&wc);
    // A message-only window: it has no place on the screen, which is enough to test message
    // routing.
    HWND plain =
        CreateWindowEx(0, "TestPlain", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    CSub other;
    ASSERT_TRUE(other.SubclassWindow(plain));
    EXPECT_EQ(other.SendMessage(WM_USER + 2), 5);
    // Not in the object's map, so it falls through to the procedure the window had before it was
    // subclassed.
    EXPECT_EQ(other.SendMessage(WM_USER + 1), 88);
    other.DestroyWindow();
    EXPECT_EQ(other.m_hWnd, nullptr);
    // The control was detached from its object but is still a child window, so it goes with its
    // parent.
    parent.DestroyWindow();
    EXPECT_FALSE(IsWindow(control));
}

// --- cursors and system values ----------------------------------------------------------------

TEST_F(StateTest, CursorsAndSystemValues) {
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    ASSERT_TRUE(hand && wait);
    SetCursor(hand);
    EXPECT_EQ(GetCursor(), hand);
    {
        // In MFC, CWaitCursor works through the application object, so the application must
        // outlive it; the nested scopes ensure that.
        CWinApp app("cursor test");
        {
            CWaitCursor busy;
            EXPECT_EQ(GetCursor(), wait);
            // An inner pair must not bring back the old cursor while the outer wait lasts. The
            // hand returns only after busy is destroyed.
            app.BeginWaitCursor();  // nested
            app.EndWaitCursor();
            EXPECT_EQ(GetCursor(), wait);
        }
        EXPECT_EQ(GetCursor(), hand);
    }
    POINT pt{-1, -1};
    EXPECT_TRUE(GetCursorPos(&pt));

    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_GT(GetSystemMetrics(SM_CYMENU), 0);
    RECT work{};
    EXPECT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    // The work area equals the whole screen, so nothing such as a task bar is reserved. The
    // maximised rectangle in the show-command test relies on this.
    EXPECT_EQ(CRect(work), CRect(0, 0, 1024, 768));
    NONCLIENTMETRICS ncm{};
    // The caller must state the structure's size before the call; the later check confirms that
    // filling it in left that field unchanged.
    ncm.cbSize = sizeof ncm;
    EXPECT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
    EXPECT_EQ(ncm.lfMenuFont.lfCharSet, GB2312_CHARSET);
    EXPECT_NE(ncm.lfMenuFont.lfFaceName[0], '\0');
    EXPECT_EQ(ncm.cbSize, sizeof ncm);
    EXPECT_NE(GetSysColorBrush(COLOR_BTNFACE), nullptr);

    CRect desktop;
    CWnd::GetDesktopWindow()->GetClientRect(&desktop);
    EXPECT_EQ(desktop, CRect(0, 0, 1024, 768));
}

}  // namespace
