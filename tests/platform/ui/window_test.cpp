// Windows of the class library on the UI thread: message dispatch through the maps, the order
// of creation messages, commands and notifications with reflection, timers and windows made
// from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"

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

TEST_F(UiTest, CreationSizeThenPaintInOrder) {
    g_log.clear();
    CLogWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "log", WS_POPUP | WS_VISIBLE, 10, 20, 120,
                             80, nullptr, nullptr));
    EXPECT_TRUE(RunLoopUntil([&] { return wnd.paints > 0; }, 5000));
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
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(g_log.back(), "destroy");
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST_F(UiTest, TimersOfVisibleWindowsFire) {
    CLogWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "timer", WS_POPUP | WS_VISIBLE, 0, 0, 50,
                             50, nullptr, nullptr));
    wnd.SetTimer(7, 1);
    EXPECT_TRUE(RunLoopUntil([&] { return wnd.timers >= 3; }, 5000));
    wnd.KillTimer(7);
    wnd.DestroyWindow();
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

TEST_F(UiTest, RuntimeClassesAndDynamicCreation) {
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

TEST_F(UiTest, VisibleWindowOfAnotherThreadLivesOnTheUiThread) {
    CThreadWnd wnd;
    std::atomic<bool> done{false};
    BOOL created = FALSE;
    DWORD otherThread = 0;
    std::thread t([&] {
        otherThread = GetCurrentThreadId();
        created = wnd.CreateEx(0, nullptr, "status", WS_POPUP | WS_VISIBLE, 0, 0, 80, 40, nullptr,
                               nullptr);
        // The creating call returned after the UI thread made the window.
        if (created) wnd.PostMessage(WM_APP + 1);
        wnd.DestroyWindow();  // queued to the UI thread; does not wait
        done = true;
    });
    EXPECT_TRUE(RunLoopUntil([&] { return done.load() && wnd.m_hWnd == nullptr; }, 5000));
    t.join();
    EXPECT_TRUE(created);
    EXPECT_EQ(wnd.createdOn.load(), GetCurrentThreadId());
    EXPECT_EQ(wnd.handledOn.load(), GetCurrentThreadId());
    EXPECT_NE(otherThread, GetCurrentThreadId());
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

TEST_F(UiTest, MessageBoxAnsweredByTheEnvironment) {
    setenv("TAVO_MESSAGEBOX_ANSWER", "6", 1);
    EXPECT_EQ(AfxMessageBox("question?", MB_YESNO), IDYES);
    unsetenv("TAVO_MESSAGEBOX_ANSWER");
}

}  // namespace
