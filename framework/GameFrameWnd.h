// The client's main window: the frame of the single-document template (with CGameDoc and
// CGameView). It receives everything that reaches the client from outside its own windows:
// server packets relayed by the communication thread, the hall's copy-data messages, the
// results of its worker threads and the skin menu's commands. It enters the table after the
// hall's snapshot, keeps the connection alive, watches the hall, downloads the room's notice
// and runs the close sequence. The game's frame lays out the panes and answers the view
// accessors; the framework reaches the views only through them.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "framework/wire/HallWire.h"
#include "platform/ui/mfc.h"

class CGameTableView;
class CGameChatView;
class CGamePlayerView;
class CGameConnection;

// Timers of the frame.
constexpr UINT_PTR IDT_HALL_WATCHDOG = 1;
constexpr UINT_PTR IDT_NOTICE_DOWNLOAD = 2;
constexpr UINT_PTR IDT_CLOSE_FRAME = 3;
constexpr UINT_PTR IDT_APPLY_SKIN = 4;
constexpr UINT_PTR IDT_KEEP_ALIVE = 5;

// What began a close of the main window that the program itself closes: the lParam of its
// WM_CLOSE, so that the close's first log line says why it began. The window's close button
// and Ctrl-C (sent by the window stack) close with 0, as does any other sender; a value not
// named here counts as 0.
enum CloseBegunBy : LPARAM {
    CLOSE_BY_PLAYER = 0,     // the window's close button, or Ctrl-C
    CLOSE_BY_LEAVE_BUTTON,   // the operate pane's 离开
    CLOSE_BY_MESSAGE_BOX,    // a client-ending count-down box went
    CLOSE_BY_PLAYER_LEFT,    // the hall said another player left; the table's game is over
    CLOSE_BY_ENTER_FAILED,   // the server did not let the client enter the table
    CLOSE_BY_RESYNC_FAILED,  // the table could not be resynchronised with the server
};

// Shared by the frame and one notice download thread. The frame and the thread each hold a
// reference, so the record outlives whichever of them ends last.
struct NoticeDownloadContext {
    HWND frame = nullptr;        // the result is posted here
    volatile LONG done = 0;      // set by the thread when the whole file was received and written
    char host[64] = {};          // notice host
    char path[260] = {};         // notice path
    char localFile[260] = {};    // where the file is written
    volatile LONG finished = 0;  // set by the thread when it is done, whatever the outcome
};
using NoticeDownloadRef = std::shared_ptr<NoticeDownloadContext>;

class CGameFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CGameFrameWnd)
public:
    CGameFrameWnd();
    ~CGameFrameWnd() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void ActivateFrame(int nCmdShow = -1) override;

    // --- Virtual operations, in slot order ---
    virtual CWnd* GetDialogBar();
    virtual CGameTableView* GetTableView();
    virtual CGameChatView* GetChatView();
    virtual CGamePlayerView* GetPlayerView();
    virtual void OnHallData13(void* data, int length);
    virtual void LoadSplitterBitmaps();
    virtual void OnDisconnected();
    virtual void OnPlayerQuit(const HallPlayerExit* exit);
    virtual BOOL ConfirmQuit();
    virtual void StartKeepAliveTimer(int seconds);
    virtual void BeginKeepAlive();

    int GetTableViewWidth();
    int GetTableViewHeight();
    void CheckHallAlive();
    void DownloadNotice();
    void ShowNoticeInChat(const char* text);
    void ApplySkin(const char* skinIni);
    void FreeNoticeDownloads();
    // The hall's copy-data types.
    void OnHallTableInfo(const void* payload, int length);
    // After a later snapshot: the list and the table's seats follow the records it changed
    // (`before`: the 8 seats, then the 64 looker records, as they were).
    void ShowSnapshotChanges(const std::vector<PlayerRecord>& before);
    void OnHallLookerEnter(const void* payload, int length);
    void OnHallPlayerExit(const void* payload, int length);
    void OnHallPlayerDetails(void* payload, int length);

    BOOL IsSessionActive() const { return m_bSessionActive; }
    void SetSessionActive(BOOL active) { m_bSessionActive = active; }
    // A notice download runs (at most one at a time).
    BOOL IsNoticeDownloadRunning() const;
    // The window is being destroyed (from its WM_DESTROY on): the windows inside it that go
    // with it end nothing of their own.
    BOOL IsGoing() const { return m_bGoing; }

    static DWORD WINAPI NoticeDownloadThread(LPVOID context);

protected:
    UINT_PTR m_nWatchdogTimer = 0;
    UINT_PTR m_nNoticeTimer = 0;
    UINT_PTR m_nCloseTimer = 0;
    UINT_PTR m_nKeepAliveTimer = 0;
    std::list<NoticeDownloadRef> m_notices;
    BOOL m_bSessionActive = TRUE;
    // A snapshot of the hall was taken and the table is being (or was) entered: later
    // snapshots only update the tables.
    BOOL m_bTableInfoLoaded = FALSE;
    // The server accepted the enter: only then does closing tell it the player leaves.
    BOOL m_bEntered = FALSE;
    BOOL m_bGoing = FALSE;

    // The close's question and the leave: TRUE when the window goes, FALSE when it stays.
    BOOL AskAndLeave();
    // After the question before leaving (confirmed: its answer): whether the close goes on, by
    // the close's state (the program quits, a close that cannot be refused came, the question
    // was withdrawn) and the answer, with a log line of what happened.
    bool CloseGoesOn(BOOL confirmed);
    // Why a close cannot be refused (nullptr: it can): the window stack's cause, the table
    // ended for this client with nobody left to tell (CGameApp::EndTable; the connection to
    // the server lost among its ways).
    const char* CloseCannotBeRefused();
    void OnCloseWhileClosing();
    // The player's answer kept the window, and why, when it was more than playing on (a
    // literal, for the close's log line; the game's ConfirmQuit sets it).
    const char* m_pszPlayerStaysBecause = nullptr;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg BOOL OnCopyData(CWnd* wnd, COPYDATASTRUCT* data);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg LRESULT OnTableInfoReady(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEnterTable(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShowSkinMenu(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSkinCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNoticeDownloaded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUrlOpened(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSocketPacket(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CGameDoc : public CDocument {
    DECLARE_DYNCREATE(CGameDoc)
public:
    BOOL OnNewDocument() override;
};

class CGameView : public CView {
    DECLARE_DYNCREATE(CGameView)
public:
    void OnDraw(CDC* dc) override;
};
