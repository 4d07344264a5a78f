// Windows made on another thread than the UI thread live on that thread and are shown by a peer
// of its own, so they show and animate while the UI thread is blocked. Reads the screen: runs
// alone on the display.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/ui/afxdlg.h"
#include "platform/ui/uithread.h"

namespace {

constexpr UINT kStatus = WM_APP + 1360;  // wParam: a heap text the thread frees
constexpr UINT kQuit = WM_APP + 1358;
constexpr COLORREF kGreen = RGB(0, 160, 0), kBlue = RGB(0, 0, 200);

class ThreadWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(tavo::ui::InitUi()); }
};

// A bar whose colour changes at every tick of its timer.
class Stripe : public CStatic {
public:
    std::atomic<int> steps{0};

protected:
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, steps % 2 ? kBlue : kGreen);
    }
    afx_msg void OnTimer(UINT_PTR) {
        ++steps;
        Invalidate(FALSE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Stripe, CStatic)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

class StatusDialog : public CDialog {
public:
    StatusDialog() : CDialog(9006u) {}
    Stripe stripe;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        stripe.SubclassDlgItem(1008, this);
        stripe.SetTimer(1, 100, nullptr);
        return TRUE;
    }
    void SetText(const char* text) {
        Invalidate();
        SetDlgItemText(1009, text);
        SetForegroundWindow();
        ShowWindow(SW_SHOW);
    }
};

// The communication thread of the program, as far as its status window goes.
class CommThread : public CWinThread {
    DECLARE_DYNCREATE(CommThread)
public:
    static HANDLE ready;
    CWnd hidden;
    StatusDialog status;
    BOOL InitInstance() override {
        hidden.CreateEx(0, AfxRegisterWndClass(0), "", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr);
        m_pMainWnd = &hidden;
        BOOL ok = status.Create(9006u, &hidden);
        SetEvent(ready);
        return ok;
    }

protected:
    afx_msg void OnStatus(WPARAM wParam, LPARAM) {
        char* text = reinterpret_cast<char*>(wParam);
        status.SetText(text);
        delete[] text;
    }
    afx_msg void OnQuit(WPARAM, LPARAM) {
        status.DestroyWindow();
        hidden.DestroyWindow();
        AfxEndThread(0, FALSE);
    }
    DECLARE_MESSAGE_MAP()
};
HANDLE CommThread::ready = nullptr;
IMPLEMENT_DYNCREATE(CommThread, CWinThread)

BEGIN_MESSAGE_MAP(CommThread, CWinThread)
ON_THREAD_MESSAGE(kStatus, OnStatus)
ON_THREAD_MESSAGE(kQuit, OnQuit)
END_MESSAGE_MAP()

char* HeapText(const char* text) {
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

COLORREF ScreenPixel(POINT p) {
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
}

// Whether the screen shows dark (text) pixels inside the rectangle.
bool DarkPixelsIn(const RECT& r) {
    HDC screen = GetDC(nullptr);
    bool dark = false;
    for (int y = r.top; y < r.bottom && !dark; ++y) {
        for (int x = r.left; x < r.right && !dark; ++x) {
            COLORREF c = GetPixel(screen, x, y);
            dark = GetRValue(c) < 64 && GetGValue(c) < 64 && GetBValue(c) < 64;
        }
    }
    ReleaseDC(nullptr, screen);
    return dark;
}

TEST_F(ThreadWindows, StatusWindowShowsAndStepsWhileTheUiThreadIsBlocked) {
    CommThread::ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    auto* comm = static_cast<CommThread*>(
        AfxBeginThread(RUNTIME_CLASS(CommThread), 0, 0, CREATE_SUSPENDED, nullptr));
    ASSERT_NE(comm, nullptr);
    comm->m_bAutoDelete = FALSE;  // the test deletes it after the wait below
    comm->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(CommThread::ready, 60000), WAIT_OBJECT_0);
    HWND status = comm->status.m_hWnd;
    ASSERT_TRUE(IsWindow(status));
    EXPECT_EQ(GetWindowThreadProcessId(status, nullptr), comm->m_nThreadID);

    // Shown, then the UI thread blocks (as the connection step's 3-second sleep does) until a
    // watcher has seen the text and two pictures of the bar on the screen.
    ASSERT_TRUE(PostThreadMessage(comm->m_nThreadID, kStatus,
                                  reinterpret_cast<WPARAM>(HeapText("connecting......")), 0));
    HANDLE seen = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> text{false}, green{false}, blue{false};
    std::atomic<DWORD> firstSeen{0};
    DWORD shown = GetTickCount();
    std::thread watcher([&] {
        while (GetTickCount() - shown < 60000 && !(text && green && blue)) {
            CRect textRect, barRect;
            if (!IsWindowVisible(status) ||
                !::GetWindowRect(::GetDlgItem(status, 1009), &textRect) ||
                !::GetWindowRect(::GetDlgItem(status, 1008), &barRect)) {
                Sleep(5);
                continue;
            }
            if (!text && DarkPixelsIn(textRect)) {
                text = true;
                firstSeen = GetTickCount() - shown;
            }
            COLORREF bar = ScreenPixel(barRect.CenterPoint());
            green = green || bar == kGreen;
            blue = blue || bar == kBlue;
        }
        SetEvent(seen);
    });
    EXPECT_EQ(WaitForSingleObject(seen, 90000), WAIT_OBJECT_0);  // no message is handled here
    watcher.join();
    EXPECT_TRUE(text);
    EXPECT_TRUE(green && blue);  // the bar stepped
    EXPECT_GE(comm->status.stripe.steps.load(), 1);
    std::printf("status text on the screen %lu ms after it was posted\n",
                static_cast<unsigned long>(firstSeen.load()));

    // The program's stop: a last text, the quit message, and the thread's end.
    PostThreadMessage(comm->m_nThreadID, kStatus, reinterpret_cast<WPARAM>(HeapText("bye")), 0);
    PostThreadMessage(comm->m_nThreadID, kQuit, 0, 0);
    EXPECT_EQ(WaitForSingleObject(comm->m_hThread, 60000), WAIT_OBJECT_0);
    EXPECT_FALSE(IsWindow(status));
    delete comm;
    CloseHandle(seen);
    CloseHandle(CommThread::ready);
}

}  // namespace
