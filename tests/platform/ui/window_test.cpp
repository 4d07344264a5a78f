// Windows of the class library on the UI thread: message dispatch through the maps, the order
// of creation messages, commands and notifications with reflection, timers and windows made
// from another thread.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"
#include "tests/platform/thread_loop.h"

namespace {

using tavo::ui::RunLoopUntil;

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tavo::ui::InitUi()); }
};

std::vector<std::string> g_log;

// A top-level window that records the messages its handlers see.
class CLogWnd : public CWnd {
public:
    int paints = 0;
    int timers = 0;
    CSize lastSize;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        g_log.push_back("create");
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnSize(UINT type, int cx, int cy) {
        g_log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy));
        lastSize = CSize(cx, cy);
        CWnd::OnSize(type, cx, cy);
    }
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        dc.FillSolidRect(0, 0, 10, 10, RGB(255, 0, 0));
        g_log.push_back("paint");
        ++paints;
    }
    afx_msg BOOL OnEraseBkgnd(CDC*) {
        g_log.push_back("erase");
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR id) {
        if (id == 7) ++timers;
    }
    afx_msg void OnDestroy() {
        g_log.push_back("destroy");
        CWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLogWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

// The toolkit starts without OpenGL: no GL driver (a software one brings LLVM, tens of MB) is
// mapped once the UI runs and a window has been shown.
TEST_F(UiTest, TheToolkitStartsWithoutLoadingAGlDriver) {
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "gl", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80,
                             nullptr, nullptr));
    wnd.UpdateWindow();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        for (const char* driver : {"libGLX_mesa", "_dri.so", "libLLVM"})
            EXPECT_EQ(line.find(driver), std::string::npos) << line;
    }
    wnd.DestroyWindow();
}

// The browser engine's drawing is chosen when the user interface starts (the fixture's InitUi),
// before other threads read the environment: making a page view later changes none of it.
TEST_F(UiTest, TheBrowsersDrawingIsChosenWhenTheInterfaceStarts) {
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
}

TEST_F(UiTest, CreationSizeThenPaintInOrder) {
    g_log.clear();
    CLogWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "log", WS_POPUP | WS_VISIBLE, 10, 20, 120,
                             80, nullptr, nullptr));
    EXPECT_TRUE(RunLoopUntil([&] { return wnd.paints > 0; }, 60000));
    ASSERT_GE(g_log.size(), 4u);
    EXPECT_EQ(g_log[0], "create");
    EXPECT_EQ(g_log[1], "size 120x80");
    EXPECT_EQ(g_log[2], "erase");
    EXPECT_EQ(g_log[3], "paint");
    CRect r;
    wnd.GetClientRect(&r);
    EXPECT_EQ(r, CRect(0, 0, 120, 80));
    wnd.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(10, 20, 130, 100));

    // Moving resizes synchronously; invalidating paints once the queue is idle.
    wnd.MoveWindow(0, 0, 200, 50);
    EXPECT_EQ(wnd.lastSize, CSize(200, 50));
    int before = wnd.paints;
    wnd.Invalidate(FALSE);
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.paints, before + 1);
    CDC* dc = wnd.GetDC();
    EXPECT_EQ(dc->GetPixel(5, 5), RGB(255, 0, 0));
    wnd.ReleaseDC(dc);
    // RedrawWindow erases and paints before it returns.
    g_log.clear();
    EXPECT_TRUE(wnd.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW));
    EXPECT_EQ(g_log, (std::vector<std::string>{"erase", "paint"}));
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(g_log.back(), "destroy");
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

// A window that paints text over its background, as a list paints its rows.
class CTextWnd : public CWnd {
protected:
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(255, 255, 240));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.TextOut(4, 4, "\xCA\xEC\xC1\xB7 120", 8);  // "熟练 120" in GBK
    }
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTextWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

// Parts of a window invalidated one over the other (as a window's creation, its items and its
// parent do before it first paints) make one update area in which each pixel is painted once:
// text drawn over its background then looks as after a single invalidation of the whole window,
// not drawn over itself.
TEST_F(UiTest, OverlappingInvalidationsPaintEachPixelOnce) {
    CTextWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "text", WS_POPUP | WS_VISIBLE, 0, 0, 80, 24,
                             nullptr, nullptr));
    auto picture = [&] {
        std::vector<COLORREF> pixels;
        CDC* dc = wnd.GetDC();
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
                pixels.push_back(dc->GetPixel(x, y));
        wnd.ReleaseDC(dc);
        return pixels;
    };
    wnd.Invalidate(FALSE);
    wnd.UpdateWindow();
    const std::vector<COLORREF> once = picture();
    EXPECT_NE(std::count(once.begin(), once.end(), RGB(0, 0, 0)), 0);  // the text is there

    const RECT parts[] = {{0, 0, 80, 24}, {2, 2, 40, 20}, {10, 0, 80, 12}, {0, 0, 80, 24}};
    for (const RECT& r : parts)
        wnd.InvalidateRect(&r, FALSE);
    wnd.UpdateWindow();
    const std::vector<COLORREF> after = picture();
    ASSERT_EQ(after.size(), once.size());
    int differ = 0;
    for (std::size_t i = 0; i < once.size(); ++i)
        differ += after[i] != once[i];
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(wnd.DestroyWindow());
}

TEST_F(UiTest, DeferredPositionsAreMadeTogetherAtTheEnd) {
    CWnd parent, a, b;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP, CRect(0, 0, 200, 200),
                                nullptr, 0));
    ASSERT_TRUE(a.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &parent, 1));
    ASSERT_TRUE(b.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &parent, 2));
    HDWP dwp = BeginDeferWindowPos(2);
    ASSERT_NE(dwp, nullptr);
    dwp = DeferWindowPos(dwp, a.m_hWnd, nullptr, 5, 5, 20, 20, SWP_NOZORDER);
    dwp = DeferWindowPos(dwp, b.m_hWnd, nullptr, 30, 0, 40, 10, SWP_NOZORDER);
    dwp = DeferWindowPos(dwp, a.m_hWnd, nullptr, 6, 6, 20, 20, SWP_NOZORDER);  // replaces
    ASSERT_NE(dwp, nullptr);
    CRect ra, rb;
    a.GetClientRect(&ra);
    EXPECT_EQ(ra.Width(), 10);  // nothing moves before the end
    EXPECT_TRUE(EndDeferWindowPos(dwp));
    a.GetWindowRect(&ra);
    b.GetWindowRect(&rb);
    parent.ScreenToClient(&ra);
    parent.ScreenToClient(&rb);
    EXPECT_EQ(ra, CRect(6, 6, 26, 26));
    EXPECT_EQ(rb, CRect(30, 0, 70, 10));
    EXPECT_FALSE(EndDeferWindowPos(dwp));  // freed by the end
    // A window that is gone fails the pass and frees it.
    dwp = BeginDeferWindowPos(1);
    EXPECT_EQ(DeferWindowPos(dwp, reinterpret_cast<HWND>(0x7FFF0), nullptr, 0, 0, 1, 1, 0),
              nullptr);
    EXPECT_FALSE(EndDeferWindowPos(dwp));
    parent.DestroyWindow();
}

TEST_F(UiTest, TimersOfVisibleWindowsFire) {
    CLogWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "timer", WS_POPUP | WS_VISIBLE, 0, 0, 50,
                             50, nullptr, nullptr));
    wnd.SetTimer(7, 1);
    EXPECT_TRUE(RunLoopUntil([&] { return wnd.timers >= 3; }, 60000));
    wnd.KillTimer(7);
    wnd.DestroyWindow();
}

// A timer that is due again whenever the loop looks (a pass longer than its period);
// the toolkit's layout and repainting (an idle at its frame clock's priority) still get their
// turn. Before, the timer always came first, and a toolkit widget sized meanwhile never was.
TEST_F(UiTest, ATimerDueAtEveryPassLeavesTheToolkitItsTurn) {
    CLogWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "busy", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                             nullptr, nullptr));
    wnd.SetTimer(7, 1);
    bool laidOut = false;
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE + 20,
        [](gpointer ran) -> gboolean {
            *static_cast<bool*>(ran) = true;
            return G_SOURCE_REMOVE;
        },
        &laidOut, nullptr);
    int passes = 0;
    RunLoopUntil(
        [&] {
            // The loop looks again only once the timer is due again (a minute as last guard).
            const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (GetNextTimerDelayMicroseconds() != 0 && std::chrono::steady_clock::now() < guard)
                std::this_thread::yield();
            return (laidOut && wnd.timers >= 3) || ++passes > 100;
        },
        60000);
    EXPECT_TRUE(laidOut);
    EXPECT_GE(wnd.timers, 3);
    wnd.KillTimer(7);
    wnd.DestroyWindow();
}

// Thread timers of the loop test below: the one it waits for and the last guard.
UINT_PTR g_restTimer = 0, g_guardTimer = 0;
bool g_restFired = false, g_guardFired = false;
void CALLBACK RestTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    if (id == g_restTimer) g_restFired = true;
    if (id == g_guardTimer) g_guardFired = true;
    ::KillTimer(nullptr, id);
}

// A loop without a time limit (the application's, a modal one) sleeps until something arrives:
// its condition is looked at when the loop has handled something, never on a clock of its own.
// A loop that woke every 50 ms would look about eight times while the 400 ms timer waits.
TEST_F(UiTest, ALoopWithoutATimeLimitWakesOnlyForWhatArrives) {
    tavo::ui::PumpPending();
    g_restTimer = ::SetTimer(nullptr, 0, 400, RestTimerProc);
    g_guardTimer = ::SetTimer(nullptr, 0, 60000, RestTimerProc);
    int looks = 0;
    RunLoopUntil([&] {
        ++looks;
        return g_restFired || g_guardFired;
    });
    ::KillTimer(nullptr, g_guardTimer);
    EXPECT_TRUE(g_restFired);
    // The first look, the timer's and at most two for whatever else the toolkit had.
    EXPECT_LE(looks, 4);
}

// --- commands, notifications and reflection ---------------------------------------------------

constexpr UINT kCodeCustom = 0x0300;
constexpr UINT kNotifyCode = 0xFFFFFF00u;

class CChild : public CWnd {
public:
    std::vector<std::string> seen;

protected:
    afx_msg void OnReflectedCommand() { seen.push_back("reflected command"); }
    afx_msg void OnReflectedNotify(NMHDR* nm, LRESULT* result) {
        seen.push_back("reflected notify " + std::to_string(nm->idFrom));
        *result = 5;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CChild, CWnd)
ON_CONTROL_REFLECT(kCodeCustom, OnReflectedCommand)
ON_NOTIFY_REFLECT(kNotifyCode, OnReflectedNotify)
END_MESSAGE_MAP()

class CBaseParent : public CWnd {
public:
    std::vector<std::string> seen;

protected:
    afx_msg void OnBaseCommand() { seen.push_back("base 100"); }
    afx_msg LRESULT OnUserMessage(WPARAM w, LPARAM l) {
        seen.push_back("user " + std::to_string(w) + " " + std::to_string(l));
        return 42;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseParent, CWnd)
ON_COMMAND(100, OnBaseCommand)
ON_MESSAGE(WM_USER + 5, OnUserMessage)
END_MESSAGE_MAP()

class CParent : public CBaseParent {
protected:
    afx_msg void OnRange(UINT id) { seen.push_back("range " + std::to_string(id)); }
    afx_msg void OnNotifyFromChild(NMHDR* nm, LRESULT* result) {
        seen.push_back("notify " + std::to_string(nm->idFrom));
        *result = 9;
    }
    afx_msg void OnControl() { seen.push_back("control 11"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CParent, CBaseParent)
ON_COMMAND_RANGE(200, 210, OnRange)
ON_NOTIFY(kNotifyCode, 12, OnNotifyFromChild)
ON_CONTROL(kCodeCustom, 11, OnControl)
END_MESSAGE_MAP()

TEST_F(UiTest, CommandsAndNotificationsReachTheirHandlers) {
    CParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CChild reflecting;
    ASSERT_TRUE(reflecting.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &parent, 10));
    CWnd plain;
    ASSERT_TRUE(plain.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &parent, 11));
    CWnd plain12;
    ASSERT_TRUE(plain12.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &parent, 12));
    EXPECT_EQ(parent.GetDlgItem(11)->m_hWnd, plain.m_hWnd);
    EXPECT_EQ(plain.GetDlgCtrlID(), 11);

    parent.SendMessage(WM_COMMAND, MAKEWPARAM(100, 0), 0);       // menu command, base map
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(205, 1), 0);       // accelerator, range
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(211, 0), 0);       // nobody
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(10, kCodeCustom),  // the control handles it
                       reinterpret_cast<LPARAM>(reflecting.m_hWnd));
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(11, kCodeCustom),  // the parent handles it
                       reinterpret_cast<LPARAM>(plain.m_hWnd));
    NMHDR nm{plain12.m_hWnd, 12, kNotifyCode};
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 12, reinterpret_cast<LPARAM>(&nm)), 9);
    NMHDR nm10{reflecting.m_hWnd, 10, kNotifyCode};
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 10, reinterpret_cast<LPARAM>(&nm10)), 5);
    EXPECT_EQ(parent.SendMessage(WM_USER + 5, 3, 4), 42);

    std::vector<std::string> want = {"base 100", "range 205", "control 11", "notify 12",
                                     "user 3 4"};
    EXPECT_EQ(parent.seen, want);
    std::vector<std::string> wantChild = {"reflected command", "reflected notify 10"};
    EXPECT_EQ(reflecting.seen, wantChild);
    parent.DestroyWindow();
    EXPECT_EQ(reflecting.m_hWnd, nullptr);  // children went with their parent
}

// Control colours: the control's reflected answer wins, else the parent's WM_CTLCOLOR entry.
class CColourLabel : public CWnd {
public:
    CBrush brush{RGB(1, 2, 3)};
    bool answer = true;

protected:
    afx_msg HBRUSH CtlColor(CDC* dc, UINT kind) {
        if (!answer) return nullptr;
        dc->SetTextColor(RGB(9, 9, 9));
        return kind == CTLCOLOR_STATIC ? static_cast<HBRUSH>(brush) : nullptr;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColourLabel, CWnd)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CColourParent : public CWnd {
public:
    CBrush brush{RGB(4, 5, 6)};
    std::string copied;
    UINT kindSeen = 99;

protected:
    afx_msg HBRUSH OnCtlColor(CDC*, CWnd*, UINT kind) {
        kindSeen = kind;
        return brush;
    }
    afx_msg BOOL OnCopyData(CWnd*, COPYDATASTRUCT* data) {
        copied.assign(static_cast<const char*>(data->lpData), data->cbData);
        return data->dwData == 42;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColourParent, CWnd)
ON_WM_CTLCOLOR()
ON_WM_COPYDATA()
END_MESSAGE_MAP()

TEST_F(UiTest, ControlColoursAndCopyData) {
    CColourParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    CColourLabel label;
    ASSERT_TRUE(label.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &parent, 1));
    HDC dc = CreateCompatibleDC(nullptr);
    auto ask = [&](UINT message) {
        return reinterpret_cast<HBRUSH>(parent.SendMessage(message, reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(label.m_hWnd)));
    };
    EXPECT_EQ(ask(WM_CTLCOLORSTATIC), static_cast<HBRUSH>(label.brush));
    EXPECT_EQ(GetTextColor(dc), RGB(9, 9, 9));
    EXPECT_EQ(ask(WM_CTLCOLOREDIT), static_cast<HBRUSH>(parent.brush));
    EXPECT_EQ(parent.kindSeen, CTLCOLOR_EDIT);
    label.answer = false;
    EXPECT_EQ(ask(WM_CTLCOLORSTATIC), static_cast<HBRUSH>(parent.brush));
    EXPECT_EQ(parent.kindSeen, CTLCOLOR_STATIC);
    DeleteDC(dc);

    char text[] = "hello";
    COPYDATASTRUCT cds{42, 5, text};
    EXPECT_EQ(parent.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), TRUE);
    EXPECT_EQ(parent.copied, "hello");
    parent.DestroyWindow();
}

// The messages of the remaining map entries, decoded as their handlers see them. Wheel turns
// that a child leaves alone go to its parent; a handler that calls Default() gets the window's
// own behaviour.
class CDecodeWnd : public CWnd {
public:
    std::vector<std::string> seen;

protected:
    afx_msg void OnMButtonDown(UINT keys, CPoint p) { Record("mdown", keys, p); }
    afx_msg void OnMButtonUp(UINT keys, CPoint p) { Record("mup", keys, p); }
    afx_msg BOOL OnMouseWheel(UINT keys, short delta, CPoint p) {
        Record("wheel " + std::to_string(delta), keys, p);
        return TRUE;
    }
    afx_msg void OnCancelMode() { seen.push_back("cancelmode"); }
    afx_msg void OnSysColorChange() { seen.push_back("syscolorchange"); }
    afx_msg LRESULT OnSetTextMessage(WPARAM, LPARAM text) {
        seen.push_back(std::string("settext ") + reinterpret_cast<LPCSTR>(text));
        return Default();
    }
    void Record(const std::string& what, UINT keys, CPoint p) {
        seen.push_back(what + " " + std::to_string(keys) + " " + std::to_string(p.x) + "," +
                       std::to_string(p.y));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDecodeWnd, CWnd)
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_MOUSEWHEEL()
ON_WM_CANCELMODE()
ON_WM_SYSCOLORCHANGE()
ON_MESSAGE(WM_SETTEXT, OnSetTextMessage)
END_MESSAGE_MAP()

TEST_F(UiTest, MessagesAreDecodedForTheirHandlers) {
    CDecodeWnd top;
    ASSERT_TRUE(
        top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    CWnd child;
    ASSERT_TRUE(
        child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &top, 1));
    static const char kText[] = "new";
    struct Case {
        CWnd* target;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        const char* seen;
    };
    const Case cases[] = {
        {&top, WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, MAKELPARAM(3, 4), 0, "mdown 20 3,4"},
        {&top, WM_MBUTTONUP, 0, MAKELPARAM(5, 6), 0, "mup 0 5,6"},
        {&top, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)), MAKELPARAM(300, 200),
         TRUE, "wheel -120 8 300,200"},
        {&child, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), MAKELPARAM(7, 8), TRUE, "wheel 240 0 7,8"},
        {&top, WM_CANCELMODE, 0, 0, 0, "cancelmode"},
        {&top, WM_SYSCOLORCHANGE, 0, 0, 0, "syscolorchange"},
        {&top, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kText), TRUE, "settext new"},
    };
    for (const Case& c : cases) {
        top.seen.clear();
        EXPECT_EQ(c.target->SendMessage(c.message, c.wParam, c.lParam), c.result) << c.seen;
        EXPECT_EQ(top.seen, std::vector<std::string>{c.seen});
    }
    CString text;
    top.GetWindowText(text);
    EXPECT_EQ(text, "new");  // Default() stored it
    top.DestroyWindow();
}

// A class known by its run-time class but not creatable from it.
class CKnownWnd : public CWnd {
    DECLARE_DYNAMIC(CKnownWnd)
};
IMPLEMENT_DYNAMIC(CKnownWnd, CWnd)

TEST_F(UiTest, RuntimeClassesAndDynamicCreation) {
    CKnownWnd known;
    EXPECT_TRUE(known.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_STREQ(known.GetRuntimeClass()->m_lpszClassName, "CKnownWnd");
    EXPECT_EQ(RUNTIME_CLASS(CKnownWnd)->CreateObject(), nullptr);

    CObject* obj = RUNTIME_CLASS(CWnd)->CreateObject();
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_FALSE(obj->IsKindOf(RUNTIME_CLASS(CView)));
    EXPECT_STREQ(obj->GetRuntimeClass()->m_lpszClassName, "CWnd");
    delete obj;
    EXPECT_EQ(RUNTIME_CLASS(CView)->CreateObject(), nullptr);  // abstract: no DYNCREATE
    EXPECT_TRUE(RUNTIME_CLASS(CFrameWnd)->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
}

// --- another thread's windows ------------------------------------------------------------------

class CThreadWnd : public CWnd {
public:
    std::atomic<DWORD> createdOn{0};
    std::atomic<DWORD> handledOn{0};

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        createdOn = GetCurrentThreadId();
        return CWnd::OnCreate(cs);
    }
    afx_msg LRESULT OnPing(WPARAM, LPARAM) {
        handledOn = GetCurrentThreadId();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CThreadWnd, CWnd)
ON_WM_CREATE()
ON_MESSAGE(WM_APP + 1, OnPing)
END_MESSAGE_MAP()

TEST_F(UiTest, VisibleWindowOfAnotherThreadLivesThere) {
    CThreadWnd wnd;
    HANDLE made = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> done{false};
    BOOL created = FALSE;
    DWORD otherThread = 0;
    std::thread t([&] {
        otherThread = GetCurrentThreadId();
        created = wnd.CreateEx(0, nullptr, "status", WS_POPUP | WS_VISIBLE, 10, 20, 80, 40, nullptr,
                               nullptr);
        SetEvent(made);
        RunThreadLoopUntil(done, "the test's end");
        wnd.DestroyWindow();
    });
    // Made without the UI thread's help: this thread is blocked until then.
    if (WaitForSingleObject(made, WithinTestLimit(60000)) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the other thread never made its window";
        done = true;
        t.join();
        CloseHandle(made);
        return;
    }
    EXPECT_TRUE(created);
    EXPECT_EQ(wnd.createdOn.load(), otherThread);
    EXPECT_EQ(GetWindowThreadProcessId(wnd.m_hWnd, nullptr), otherThread);
    // From here: a copy of its geometry, and calls run by its own loop.
    CRect r;
    wnd.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(10, 20, 90, 60));
    EXPECT_TRUE(wnd.IsWindowVisible());
    wnd.SendMessage(WM_APP + 1);
    EXPECT_EQ(wnd.handledOn.load(), otherThread);
    wnd.MoveWindow(5, 5, 50, 30);
    wnd.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(5, 5, 55, 35));
    done = true;
    wnd.PostMessage(WM_NULL);
    t.join();
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    CloseHandle(made);
}

// Another thread's window: its geometry is read as a copy made under the lock while its own
// thread moves it (each read is one of the sizes it had, never half of each), and drawing into
// it from here is refused rather than done behind its thread's back.
TEST_F(UiTest, AnotherThreadsWindowIsReadAsACopyAndNotDrawnInto) {
    CThreadWnd wnd;
    HANDLE made = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    std::thread t([&] {
        wnd.CreateEx(0, nullptr, "moving", WS_POPUP, 0, 0, 10, 20, nullptr, nullptr);
        SetEvent(made);
        for (int i = 0; !stop; ++i) {
            int w = i % 2 ? 30 : 10;
            wnd.SetWindowPos(nullptr, 0, 0, w, w * 2, SWP_NOZORDER | SWP_NOACTIVATE);
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
        }
        wnd.DestroyWindow();
    });
    ASSERT_EQ(WaitForSingleObject(made, 60000), WAIT_OBJECT_0);
    for (int i = 0; i < 2000; ++i) {
        CRect r;
        ASSERT_TRUE(::GetClientRect(wnd.m_hWnd, &r));
        ASSERT_EQ(r.Height(), r.Width() * 2) << "a torn read at " << i;
        POINT p{0, 0};
        ::ClientToScreen(wnd.m_hWnd, &p);
    }
    SetLastError(0);
    EXPECT_EQ(::GetDC(wnd.m_hWnd), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    PAINTSTRUCT ps;
    EXPECT_EQ(::BeginPaint(wnd.m_hWnd, &ps), nullptr);
    stop = true;
    t.join();
    CloseHandle(made);
}

TEST_F(UiTest, HiddenWindowOfAnotherThreadStaysThere) {
    CThreadWnd wnd;
    DWORD created = 0, handled = 0, mine = 0;
    std::thread t([&] {
        mine = GetCurrentThreadId();
        wnd.CreateEx(0, nullptr, "hidden", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
        created = wnd.createdOn;
        wnd.SendMessage(WM_APP + 1);
        handled = wnd.handledOn;
        wnd.DestroyWindow();
    });
    t.join();
    EXPECT_EQ(created, mine);
    EXPECT_EQ(handled, mine);
}

// --- mouse input ---------------------------------------------------------------------------------

class CMouseWnd : public CWnd {
public:
    std::vector<std::string> seen;
    int eatNextClick = 0;
    std::vector<UINT> pretranslated;
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message >= WM_MOUSEMOVE && msg->message <= WM_MBUTTONDBLCLK)
            pretranslated.push_back(msg->message);
        return FALSE;
    }

protected:
    afx_msg void OnMouseMove(UINT, CPoint p) {
        seen.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    afx_msg void OnLButtonDown(UINT keys, CPoint p) {
        seen.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y) +
                       ((keys & MK_LBUTTON) ? " L" : ""));
    }
    afx_msg void OnLButtonUp(UINT, CPoint p) {
        seen.push_back("up " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    afx_msg void OnLButtonDblClk(UINT, CPoint) { seen.push_back("dblclk"); }
    afx_msg void OnMouseLeave() { seen.push_back("leave"); }
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
        if (wnd == this && hit == HTCLIENT && message == WM_LBUTTONDOWN) seen.push_back("cursor");
        return CWnd::OnSetCursor(wnd, hit, message);
    }
    afx_msg int OnMouseActivate(CWnd*, UINT, UINT) {
        if (eatNextClick) {
            --eatNextClick;
            return MA_NOACTIVATEANDEAT;
        }
        return MA_ACTIVATE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMouseWnd, CWnd)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSELEAVE()
ON_WM_SETCURSOR()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

TEST_F(UiTest, MouseInputRoutingCaptureAndLeave) {
    using tavo::ui::SimulateMouseForTesting;
    CWnd top;
    ASSERT_TRUE(
        top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    CMouseWnd a, b;
    ASSERT_TRUE(a.Create(AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE,
                         CRect(0, 0, 100, 100), &top, 1));
    ASSERT_TRUE(b.Create(AfxRegisterWndClass(CS_DBLCLKS), nullptr, WS_CHILD | WS_VISIBLE,
                         CRect(100, 0, 200, 100), &top, 2));
    auto settle = [] { tavo::ui::PumpPending(); };

    // Mouse leave is reported once after TrackMouseEvent, when the mouse goes elsewhere.
    SimulateMouseForTesting(a.m_hWnd, WM_MOUSEMOVE, 5, 6, 0);
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, a.m_hWnd, 0};
    EXPECT_TRUE(TrackMouseEvent(&tme));
    SimulateMouseForTesting(b.m_hWnd, WM_MOUSEMOVE, 1, 1, 0);
    SimulateMouseForTesting(a.m_hWnd, WM_MOUSEMOVE, 7, 7, 0);
    settle();
    std::vector<std::string> wantA = {"move 5,6", "leave", "move 7,7"};
    EXPECT_EQ(a.seen, wantA);
    a.seen.clear();
    b.seen.clear();

    // A button press: WM_MOUSEACTIVATE may eat it; else WM_SETCURSOR, then the press.
    a.eatNextClick = 1;
    SimulateMouseForTesting(a.m_hWnd, WM_LBUTTONDOWN, 3, 3, MK_LBUTTON);
    SimulateMouseForTesting(a.m_hWnd, WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
    settle();
    std::vector<std::string> wantClick = {"cursor", "down 4,4 L"};
    EXPECT_EQ(a.seen, wantClick);
    a.seen.clear();

    // With the capture, input over another window goes to the capturing one, in its
    // coordinates.
    a.SetCapture();
    SimulateMouseForTesting(b.m_hWnd, WM_MOUSEMOVE, 10, 20, MK_LBUTTON);
    SimulateMouseForTesting(b.m_hWnd, WM_LBUTTONUP, 10, 20, 0);
    settle();
    ReleaseCapture();
    std::vector<std::string> wantCaptured = {"move 110,20", "up 110,20"};
    EXPECT_EQ(a.seen, wantCaptured);
    EXPECT_TRUE(b.seen.empty());
    EXPECT_EQ(a.pretranslated, (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONDOWN,
                                                  WM_MOUSEMOVE, WM_LBUTTONUP}));

    // Double clicks only for classes with CS_DBLCLKS; nothing for a disabled window.
    a.seen.clear();
    SimulateMouseForTesting(a.m_hWnd, WM_LBUTTONDBLCLK, 1, 1, MK_LBUTTON);
    SimulateMouseForTesting(b.m_hWnd, WM_LBUTTONDBLCLK, 1, 1, MK_LBUTTON);
    b.EnableWindow(FALSE);
    SimulateMouseForTesting(b.m_hWnd, WM_MOUSEMOVE, 2, 2, 0);
    settle();
    EXPECT_EQ(a.seen, (std::vector<std::string>{"cursor", "down 1,1 L"}));
    EXPECT_EQ(b.seen, std::vector<std::string>{"dblclk"});
    top.DestroyWindow();
}

TEST_F(UiTest, MessageBoxAnsweredByTheEnvironment) {
    setenv("TAVO_MESSAGEBOX_ANSWER", "6", 1);
    EXPECT_EQ(AfxMessageBox("question?", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "sure?", "Tavo", MB_YESNO), IDYES);
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    setenv("TAVO_MESSAGEBOX_ANSWER", "1", 1);
    EXPECT_EQ(owner.MessageBox("done", "Tavo"), IDOK);
    owner.DestroyWindow();
    unsetenv("TAVO_MESSAGEBOX_ANSWER");
}

}  // namespace
