// The communication thread: a second user-interface thread that the application starts before
// it connects. It is the notify thread of the game-server connection (every WM_SOCKET_PACKET
// of the socket thread comes here and goes on to the main frame once that exists), and it
// owns the status window, a small dialog with a text and a wait bar that shows what the
// client does while the user-interface thread is busy or blocked.
#pragma once

#include "framework/widgets/WaitBar.h"
#include "platform/ui/mfc.h"

// The status window's layout and controls.
constexpr UINT IDD_GAME_STATUS = 142;
constexpr int IDC_STATUS_WAITBAR = 1008;
constexpr int IDC_STATUS_TEXT = 1009;
constexpr UINT_PTR IDT_STATUS_HIDE = 100;

class CGameStatusDlg : public CDialog {
    DECLARE_DYNAMIC(CGameStatusDlg)
public:
    CGameStatusDlg();
    ~CGameStatusDlg() override;

    BOOL OnInitDialog() override;
    // Shows the text (and the window); with seconds > 0 the window hides itself after them.
    void SetText(const char* text, int seconds);
    void LoadSkin();

    CWaitBar& GetWaitBar() { return m_waitBar; }
    CString GetSkinPath() const { return m_szSkinIni; }
    BOOL HasBackground() const { return m_hBackground != nullptr; }

protected:
    void PaintBackground(CDC* dc, const RECT* r);

    CWaitBar m_waitBar;
    UINT_PTR m_nHideTimer = 0;
    HBITMAP m_hBackground = nullptr;
    char m_szSkinIni[260] = {};

    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg LRESULT OnSkinFile(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CGameCommThread : public CWinThread {
    DECLARE_DYNCREATE(CGameCommThread)
public:
    CGameCommThread();
    ~CGameCommThread() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Waits until the thread's windows exist and its loop runs; FALSE after timeoutMs.
    BOOL WaitStarted(DWORD timeoutMs);
    // The status window's handle (nullptr when it could not be made), fixed once WaitStarted
    // returned TRUE: how other threads reach the window (cross-thread calls of the platform).
    HWND GetStatusWnd() const { return m_hStatus; }
    // The dialog object itself belongs to this thread: other threads do not touch its state.
    CGameStatusDlg* GetStatusDlg() { return &m_status; }
    HWND GetTargetWnd() const { return m_hTarget; }

protected:
    afx_msg void OnSetTargetWnd(WPARAM wParam, LPARAM lParam);
    afx_msg void OnQuit(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSocketNotify(WPARAM wParam, LPARAM lParam);
    afx_msg void OnStatusText(WPARAM wParam, LPARAM lParam);

    CWnd m_hidden;
    CGameStatusDlg m_status;
    HWND volatile m_hTarget = nullptr;
    HWND m_hStatus = nullptr;     // written once, before m_hStarted is set
    HANDLE m_hStarted = nullptr;  // set once InitInstance is done
    DECLARE_MESSAGE_MAP()
};
