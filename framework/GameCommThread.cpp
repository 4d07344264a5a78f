/*
 * Runs a separate thread that owns a small status window and hands socket packets on to a target
 * window. Other threads talk to it by thread messages, which are kept only once the thread has its
 * queue, so they call WaitStarted before posting. Packets and status texts arrive as heap
 * pointers, and the handler that receives them must pass them on or free them. The status dialog
 * draws its background and wait bar from a skin file and can hide itself after a set time.
 */
#include "framework/GameCommThread.h"

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "framework/wire/WireIds.h"
#include "net/FileLog.h"
#include "net/NetUtil.h"
#include "net/PacketSocket.h"

// --- The status window ---

IMPLEMENT_DYNAMIC(CGameStatusDlg, CDialog)

BEGIN_MESSAGE_MAP(CGameStatusDlg, CDialog)
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
ON_MESSAGE(WM_GAME_STATUS_RESKIN, OnSkinFile)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CGameStatusDlg::CGameStatusDlg() : CDialog(IDD_GAME_STATUS) {}

CGameStatusDlg::~CGameStatusDlg() {
    if (m_hBackground) DeleteObject(m_hBackground);
}

void CGameStatusDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_STATUS_WAITBAR, m_waitBar);
}

BOOL CGameStatusDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_waitBar.Start(200);
    // The path is on the heap because OnSkinFile takes it over and frees it, answering 1. An
    // answer of 0 means no handler took it, so it is freed here. Without an application the path
    // stays empty and the plain look is used.
    char* path = new char[260]();
    CGameApp* app = CGameApp::Get();
    if (app) GbkCopy(path, 260, app->GetSkinIniPath());
    if (!SendMessage(WM_GAME_STATUS_RESKIN, reinterpret_cast<WPARAM>(path), 0)) delete[] path;
    return TRUE;
}

// A positive time in seconds hides the window again later, so 3 sets a timer of 3000 ms; setting
// it anew under the same id restarts the wait. The whole dialog is invalidated because static
// controls are given a hollow brush in OnCtlColor, which does not erase the old text.
void CGameStatusDlg::SetText(const char* text, int seconds) {
    Invalidate();
    SetDlgItemText(IDC_STATUS_TEXT, text);
    SetForegroundWindow();
    ShowWindow(SW_SHOW);
    if (seconds > 0) {
        m_nHideTimer = SetTimer(IDT_STATUS_HIDE, static_cast<UINT>(seconds) * 1000);
    } else if (m_nHideTimer) {
        // A text without a time stays up: an earlier text's timer no longer hides it.
        KillTimer(m_nHideTimer);
        m_nHideTimer = 0;
    }
}

// Windows timers repeat, so this one is killed at its first tick. Ticks of other timers go to the
// default handling.
void CGameStatusDlg::OnTimer(UINT_PTR id) {
    if (m_nHideTimer && id == m_nHideTimer) {
        ShowWindow(SW_HIDE);
        KillTimer(m_nHideTimer);
        m_nHideTimer = 0;
        return;
    }
    Default();
}

void CGameStatusDlg::OnShowWindow(BOOL show, UINT /*status*/) {
    Default();
    // The wait bar runs only while the window is shown.
    if (show) {
        m_waitBar.Start(200);
    } else {
        m_waitBar.Stop();
    }
}

// Takes ownership of the path, which must come from new char[]. A null path keeps the current skin
// file and loads it again.
LRESULT CGameStatusDlg::OnSkinFile(WPARAM wParam, LPARAM) {
    char* path = reinterpret_cast<char*>(wParam);
    if (path) {
        GbkCopy(m_szSkinIni, sizeof(m_szSkinIni), path);
        delete[] path;
    }
    LoadSkin();
    Invalidate();
    return 1;
}

void CGameStatusDlg::LoadSkin() {
    // Without a skin (or with one that is gone) the plain colours and no picture.
    const bool skin = m_szSkinIni[0] && PathExists(m_szSkinIni, FALSE);
    char value[258] = {};
    if (skin)
        GetPrivateProfileString("BitmapResource", "CommDlgBK", "", value, sizeof(value),
                                m_szSkinIni);
    // The old picture goes before the new one is loaded, so changing skins does not pile up
    // bitmaps and a skin without a picture leaves none behind.
    if (m_hBackground) {
        DeleteObject(m_hBackground);
        m_hBackground = nullptr;
    }
    if (value[0]) {
        char dir[MAX_PATH] = {};
        ExtractPathParts(m_szSkinIni, 1 | 2, dir);
        CString file;
        file.Format("%s%s", dir, value);
        m_hBackground =
            static_cast<HBITMAP>(LoadImage(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    }
    char fg[258] = {};
    char bg[258] = {};
    if (skin) {
        GetPrivateProfileString("CommColors", "WaitBarfg", "", fg, sizeof(fg), m_szSkinIni);
        GetPrivateProfileString("CommColors", "WaitBarbg", "", bg, sizeof(bg), m_szSkinIni);
    }
    // A missing entry leaves its string empty, and ParseColor then receives the default given
    // beside it.
    m_waitBar.SetColors(ParseColor(fg, 0x1A462E), ParseColor(bg, 0x429473));
}

// Fills with the button colour when there is no usable picture, otherwise stretches the picture to
// the size of r. Drawing starts at (0, 0), so r is expected to begin there, as a client rectangle
// does.
void CGameStatusDlg::PaintBackground(CDC* dc, const RECT* r) {
    BITMAP bm{};
    if (!m_hBackground || !GetObject(m_hBackground, sizeof(bm), &bm)) {
        FillRect(dc->GetSafeHdc(), r, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    if (bm.bmWidth == 0) return;
    HDC mem = CreateCompatibleDC(dc->GetSafeHdc());
    HGDIOBJ old = SelectObject(mem, m_hBackground);
    StretchBlt(dc->GetSafeHdc(), 0, 0, r->right - r->left, r->bottom - r->top, mem, 0, 0,
               bm.bmWidth, bm.bmHeight, SRCCOPY);
    // The bitmap must leave the memory DC before that is deleted, as a bitmap still selected into
    // a DC cannot be deleted later.
    SelectObject(mem, old);
    DeleteDC(mem);
}

BOOL CGameStatusDlg::OnEraseBkgnd(CDC* dc) {
    if (!m_hBackground) return static_cast<BOOL>(Default());
    CRect r;
    GetClientRect(&r);
    PaintBackground(dc, &r);
    return TRUE;
}

void CGameStatusDlg::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    // The background comes first, since it covers the whole client area and would hide the wait
    // bar.
    PaintBackground(&dc, &r);
    m_waitBar.Draw();
}

HBRUSH CGameStatusDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
    // Transparent text and a hollow brush let the background picture show through the labels.
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
    }
    return brush;
}

void CGameStatusDlg::OnDestroy() {
    if (m_hBackground) {
        DeleteObject(m_hBackground);
        // Set to null so that the destructor does not delete the bitmap a second time.
        m_hBackground = nullptr;
    }
    if (m_nHideTimer) {
        KillTimer(m_nHideTimer);
        m_nHideTimer = 0;
    }
    CDialog::OnDestroy();
}

// --- The thread ---

IMPLEMENT_DYNCREATE(CGameCommThread, CWinThread)

BEGIN_MESSAGE_MAP(CGameCommThread, CWinThread)
ON_THREAD_MESSAGE(WM_GAME_COMM_SET_TARGET, OnSetTargetWnd)
ON_THREAD_MESSAGE(WM_GAME_COMM_QUIT, OnQuit)
ON_THREAD_MESSAGE(WM_SOCKET_PACKET, OnSocketNotify)
ON_THREAD_MESSAGE(WM_GAME_COMM_STATUS, OnStatusText)
END_MESSAGE_MAP()

CGameCommThread::CGameCommThread() {
    // A manual-reset event: once signalled it stays so, and every later WaitStarted returns at
    // once.
    m_hStarted = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CGameCommThread::~CGameCommThread() {
    if (m_hStarted) CloseHandle(m_hStarted);
}

BOOL CGameCommThread::WaitStarted(DWORD timeoutMs) {
    return WaitForSingleObject(m_hStarted, timeoutMs) == WAIT_OBJECT_0;
}

// Runs on the new thread. The hidden window is made first because it is the status window's
// parent. A failed status window is only logged; the thread still starts and forwards packets.
BOOL CGameCommThread::InitInstance() {
    m_hidden.CreateEx(0, AfxRegisterWndClass(0), "", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, nullptr, nullptr);
    m_pMainWnd = &m_hidden;
    if (!m_status.Create(IDD_GAME_STATUS, &m_hidden))
        FileLogPrintf("status window (layout %u) could not be made", IDD_GAME_STATUS);
    // Published before the start is signalled and never changed after: other threads reach
    // the status window through this handle, never through the dialog object of this thread.
    m_hStatus = m_status.GetSafeHwnd();
    // The thread's queue and windows exist now: posts to it are kept until its loop runs.
    SetEvent(m_hStarted);
    return TRUE;
}

int CGameCommThread::ExitInstance() {
    return CWinThread::ExitInstance();
}

void CGameCommThread::OnSetTargetWnd(WPARAM wParam, LPARAM) {
    m_hTarget = reinterpret_cast<HWND>(wParam);
}

void CGameCommThread::OnQuit(WPARAM, LPARAM) {
    if (m_status.GetSafeHwnd()) m_status.DestroyWindow();
    // Cleared before the hidden window is destroyed, because MFC posts a quit message when a
    // thread's main window goes away.
    m_pMainWnd = nullptr;
    if (m_hidden.GetSafeHwnd()) m_hidden.DestroyWindow();
    // Ends the thread and deletes this object, so nothing may follow.
    AfxEndThread(0, TRUE);
}

// A successful post hands both objects to the target window. With no target, a closed window or a
// failed post they are freed here, the message's data before the message itself.
void CGameCommThread::OnSocketNotify(WPARAM wParam, LPARAM lParam) {
    auto* envelope = reinterpret_cast<PacketEnvelope*>(wParam);
    auto* message = reinterpret_cast<PacketMessage*>(lParam);
    HWND target = m_hTarget;
    if (target && IsWindow(target) && PostMessage(target, WM_SOCKET_PACKET, wParam, lParam)) return;
    delete envelope;
    if (message) {
        FreeMessageData(message);
        delete message;
    }
}

// A null text hides the window. Otherwise the text, allocated with new[], is copied and freed at
// once, so it is released even when there is no status window; lParam holds the seconds to show
// it.
void CGameCommThread::OnStatusText(WPARAM wParam, LPARAM lParam) {
    char* text = reinterpret_cast<char*>(wParam);
    if (!text) {
        if (m_status.GetSafeHwnd()) m_status.ShowWindow(SW_HIDE);
        return;
    }
    CString copy(text);
    delete[] text;
    if (m_status.GetSafeHwnd()) m_status.SetText(copy, static_cast<int>(lParam));
}
