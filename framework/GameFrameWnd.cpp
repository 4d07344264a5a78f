#include "framework/GameFrameWnd.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "framework/GameChatView.h"
#include "framework/GameCommThread.h"
#include "framework/GameConnection.h"
#include "framework/GameFormView.h"
#include "framework/GameNotifyHandler.h"
#include "framework/GamePlayerView.h"
#include "framework/skin/GameSkinManager.h"
#include "net/FileLog.h"
#include "net/NetUtil.h"
#include "platform/skin/skin.h"
#include "platform/ui/uithread.h"

// Frees the context of a web page that was opened (GameApp.cpp).
void FreeOpenUrlContext(void* context);
void AnswerOpenUrl(void* context);

namespace {

CGameApp* App() {
    return CGameApp::Get();
}

// The connection lost: a way the table ends for this client, and why a close cannot be refused.
constexpr char kConnectionLost[] = "the connection to the server is lost";

// What began a close of the main window, in the player's words; nullptr for a close that the
// window stack began without asking, whose line says why ("closing without asking: ").
// before: the close's state before this close held it; by: its WM_CLOSE's lParam.
const char* WhatBeganTheClose(tavo::ui::CloseState before, LPARAM by) {
    switch (by) {
        case CLOSE_BY_LEAVE_BUTTON:
            return "the player clicked 离开";
        case CLOSE_BY_MESSAGE_BOX:
            return "a message box that ends the client went";
        case CLOSE_BY_PLAYER_LEFT:
            return "another player left the table and its game is over";
        case CLOSE_BY_ENTER_FAILED:
            return "the server did not let the client enter the table";
        case CLOSE_BY_RESYNC_FAILED:
            return "the table could not be resynchronised with the server";
        default:
            break;
    }
    // Ctrl-C's close holds the close's state while the window stack sends its WM_CLOSE.
    if (before == tavo::ui::CloseState::kAsking) return "the player pressed Ctrl-C";
    if (before != tavo::ui::CloseState::kNone) return nullptr;
    return "the player closed the window";
}

}  // namespace

IMPLEMENT_DYNCREATE(CGameFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CGameFrameWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_COPYDATA()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_MESSAGE(WM_GAME_TABLE_INFO_READY, OnTableInfoReady)
ON_MESSAGE(WM_GAME_ENTER_TABLE, OnEnterTable)
ON_MESSAGE(WM_GAME_SHOW_SKIN_MENU, OnShowSkinMenu)
ON_MESSAGE(WM_GAME_SKIN_COMMAND, OnSkinCommand)
ON_MESSAGE(WM_GAME_NOTICE_DOWNLOADED, OnNoticeDownloaded)
ON_MESSAGE(WM_GAME_URL_OPENED, OnUrlOpened)
ON_MESSAGE(WM_SOCKET_PACKET, OnSocketPacket)
END_MESSAGE_MAP()

CGameFrameWnd::CGameFrameWnd() = default;

CGameFrameWnd::~CGameFrameWnd() {
    FreeNoticeDownloads();
}

BOOL CGameFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    // The caption is the hall's title, set after creation; no document name is added to it.
    cs.style &= ~FWS_ADDTOTITLE;
    return TRUE;
}

void CGameFrameWnd::ActivateFrame(int nCmdShow) {
    ::SetMenu(m_hWnd, nullptr);
    CFrameWnd::ActivateFrame(nCmdShow);
}

// --- Accessors and hooks of the game's frame ---

CWnd* CGameFrameWnd::GetDialogBar() {
    return nullptr;
}
CGameTableView* CGameFrameWnd::GetTableView() {
    return nullptr;
}
CGameChatView* CGameFrameWnd::GetChatView() {
    return nullptr;
}
CGamePlayerView* CGameFrameWnd::GetPlayerView() {
    return nullptr;
}
void CGameFrameWnd::OnHallData13(void* /*data*/, int /*length*/) {}
void CGameFrameWnd::LoadSplitterBitmaps() {}

int CGameFrameWnd::GetTableViewWidth() {
    CGameTableView* view = GetTableView();
    return view ? view->GetViewWidth() : 0;
}

int CGameFrameWnd::GetTableViewHeight() {
    CGameTableView* view = GetTableView();
    return view ? view->GetViewHeight() : 0;
}

// --- Creation, timers, destruction ---

int CGameFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    zdskinSkinFrame(m_hWnd, 0x80);
    m_nWatchdogTimer = SetTimer(IDT_HALL_WATCHDOG, 1000);
    FileLogPrintf("main frame created");
    return 0;
}

void CGameFrameWnd::CheckHallAlive() {
    CGameApp* app = App();
    if (app->IsNoHall()) return;
    if (!IsWindow(app->GetHallWnd())) {
        FileLogPrintf("the hall is gone; the client ends");
        // Once: the quit ends every loop, a question's too, before the next tick.
        if (m_nWatchdogTimer) KillTimer(m_nWatchdogTimer);
        m_nWatchdogTimer = 0;
        PostQuitMessage(0);
    }
}

void CGameFrameWnd::OnTimer(UINT_PTR id) {
    if (m_nWatchdogTimer && id == m_nWatchdogTimer) {
        CheckHallAlive();
    } else if (m_nNoticeTimer && id == m_nNoticeTimer) {
        DownloadNotice();
    } else if (m_nCloseTimer && id == m_nCloseTimer) {
        KillTimer(m_nCloseTimer);
        m_nCloseTimer = 0;
        if (m_bSessionActive && AfxGetMainWnd()) PostMessage(WM_CLOSE, 0, CLOSE_BY_PLAYER_LEFT);
    } else if (id == IDT_APPLY_SKIN) {
        KillTimer(IDT_APPLY_SKIN);
        ApplySkin(App()->GetSkinManager()->m_strPending);
    } else if (id == IDT_KEEP_ALIVE) {
        App()->GetConnection()->SendKeepAlive();
    }
    Default();
}

void CGameFrameWnd::OnDestroy() {
    m_bGoing = TRUE;
    for (UINT_PTR* timer :
         {&m_nWatchdogTimer, &m_nNoticeTimer, &m_nCloseTimer, &m_nKeepAliveTimer}) {
        if (*timer) KillTimer(*timer);
        *timer = 0;
    }
    // Records posted to this window that it will never handle belong to it: free them, so a
    // frame closed just after a page was opened or a packet arrived leaks nothing.
    // A filtered PeekMessage also takes WM_QUIT (as on Windows): a quit posted just before
    // the frame goes (a signal's close) is no record; it is put back for the loop to end on.
    MSG msg;
    int quitCode = 0;
    bool quit = false;
    const auto take = [&](UINT id) {
        while (::PeekMessage(&msg, m_hWnd, id, id, PM_REMOVE)) {
            if (msg.message != WM_QUIT) return true;
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
        }
        return false;
    };
    while (take(WM_GAME_URL_OPENED))
        FreeOpenUrlContext(reinterpret_cast<void*>(msg.wParam));
    while (take(WM_SOCKET_PACKET)) {
        delete reinterpret_cast<PacketEnvelope*>(msg.wParam);
        if (auto* message = reinterpret_cast<PacketMessage*>(msg.lParam)) {
            FreeMessageData(message);
            delete message;
        }
    }
    if (quit) ::PostQuitMessage(quitCode);
    CFrameWnd::OnDestroy();
}

// --- Server messages ---

LRESULT CGameFrameWnd::OnSocketPacket(WPARAM wParam, LPARAM lParam) {
    auto* envelope = reinterpret_cast<PacketEnvelope*>(wParam);
    auto* message = reinterpret_cast<PacketMessage*>(lParam);
    CGameApp* app = App();
    CGameConnection* connection = app->GetConnection();
    if (envelope && message && connection && envelope->connectionId == connection->GetId()) {
        const int id = message->header.id;
        // The transport's own codes come with message id 0; every message of the server has
        // an id above 0, so a server message numbered 1 or 2 is dispatched like any other.
        if (envelope->messageId == 0 && (id == GN_SOCKET_CLOSED || id == GN_SOCKET_ERROR)) {
            OnDisconnected();
        } else if (CGameNotifyHandler* handler = app->GetNotifyHandler()) {
            handler->Dispatch(id, message->data, message->data ? message->length : 0);
        }
    }
    delete envelope;
    if (message) {
        FreeMessageData(message);
        delete message;
    }
    return 0;
}

void CGameFrameWnd::OnDisconnected() {
    CGameApp* app = App();
    const int playing = app->IsGameRunning() ? 1 : 0;
    app->SetDisconnectedPlaying(playing);
    app->Disconnect();
    app->EndTable(kConnectionLost);
    CString text;
    int extraHeight = 0;
    if (!app->IsLooker() && playing) {
        text.Format("断线了！请尽快重入房间续玩。\r\n\r\n您的位置【%s_%s】。",
                    app->GetRoomName().GetString(), app->GetLocationName().GetString());
        extraHeight = 16;
    } else {
        text = "与服务器连接断开。";
    }
    FileLogPrintf("connection lost (a game %s)", playing ? "was running" : "was not running");
    if (CGameTableView* view = GetTableView()) view->OnGameEnd();
    if (AfxGetMainWnd()) {
        int seconds = 30;
        app->MessageBoxModeless(text, "确定", "取消", &seconds, 0x41, extraHeight, 0, 0, 0);
    }
}

// --- The start sequence ---

LRESULT CGameFrameWnd::OnTableInfoReady(WPARAM, LPARAM) {
    CGameApp* app = App();
    const int seconds = app->GetNoticeSeconds();
    // An interval of 0 (or less) repeats nothing: the notice is fetched once on entering.
    if (seconds > 0) {
        m_nNoticeTimer = SetTimer(IDT_NOTICE_DOWNLOAD, static_cast<UINT>(seconds) * 1000);
    } else if (m_nNoticeTimer) {
        KillTimer(m_nNoticeTimer);
        m_nNoticeTimer = 0;
    }
    app->LoadSeatPortraits();
    PostMessage(WM_GAME_ENTER_TABLE);
    return 0;
}

LRESULT CGameFrameWnd::OnEnterTable(WPARAM, LPARAM) {
    CString text;
    if (!App()->GetConnection()->EnterGame(text)) {
        FileLogPrintf("entering the table failed: %s", text.GetString());
        CGameApp::ShowStatus(text, TRUE);
        Sleep(3000);
        PostMessage(WM_CLOSE, 0, CLOSE_BY_ENTER_FAILED);
        return 0;
    }
    m_bEntered = TRUE;
    SendMessage(WM_GAME_TABLE_ENTERED);
    FileLogPrintf("table entered");
    BeginKeepAlive();
    return 1;
}

void CGameFrameWnd::StartKeepAliveTimer(int seconds) {
    if (m_nKeepAliveTimer) KillTimer(m_nKeepAliveTimer);
    m_nKeepAliveTimer = SetTimer(IDT_KEEP_ALIVE, static_cast<UINT>(seconds) * 1000);
}

void CGameFrameWnd::BeginKeepAlive() {
    StartKeepAliveTimer(60);
}

// --- Closing ---

void CGameFrameWnd::OnClose() {
    const tavo::ui::CloseState before = tavo::ui::GetCloseState();
    const MSG* message = AfxGetCurrentMessage();
    const LPARAM by = message && message->message == WM_CLOSE ? message->lParam : 0;
    // One close at a time: a close that comes while this one asks its question (a box going, a
    // timer, a signal) runs no second close over it, which would destroy the frame under the
    // first. (The frame itself outlives its window until no handler of its messages runs.)
    tavo::ui::MainWindowClose running(m_hWnd);
    if (running.Nested()) {
        OnCloseWhileClosing();
        return;
    }
    if (const char* begun = WhatBeganTheClose(before, by))
        FileLogPrintf("the close begins: %s", begun);
    m_pszPlayerStaysBecause = nullptr;
    // A close after the table ended for this client with nobody left to tell (the connection
    // lost among its ways) cannot be refused: the boxes and dialogs up now (a report) end, and no
    // question is asked.
    if (const char* cause = CloseCannotBeRefused(); cause && !tavo::ui::CloseUnaskedBecause())
        tavo::ui::CloseUnasked(cause);
    if (AskAndLeave() && m_hWnd) {
        App()->NotifyHallExit(m_hWnd);
        CGameApp::StopCommThread();
        CFrameWnd::OnClose();
    }
}

BOOL CGameFrameWnd::AskAndLeave() {
    CGameApp* app = App();
    CGameConnection* connection = app->GetConnection();
    if (const char* cause = tavo::ui::CloseUnaskedBecause())
        FileLogPrintf("closing without asking: %s", cause);
    if (!m_bEntered) {
        // A table never entered (the enter was refused or timed out) is not asked whether it
        // plays, and there is nothing to leave.
        FileLogPrintf("closing before the table was entered; the server is not told");
        return TRUE;
    }
    // A close that cannot be refused asks nothing; a signal's still asks whether the table
    // plays: the question it then keeps from showing ends the program as the signal's
    // (128 + the signal), as when it ended a question that was up. At a table that has ended
    // for this client with nobody left to tell there is no game to leave: nothing is asked, of
    // the player or the server. Otherwise the server's answer alone decides whether the player
    // is asked, also after a table-ending text or another player's leave.
    const bool unasked =
        tavo::ui::CloseUnaskedBecause() && !tavo::ui::CloseUnaskedBecauseOfSignal();
    if (!unasked && !app->TableEndedBy() && !app->IsLooker() && connection->QueryPlaying()) {
        FileLogPrintf("the server says a game runs at the table");
        const BOOL confirmed = ConfirmQuit();
        if (!m_hWnd) {
            FileLogPrintf("the main window went while the question before leaving was up");
            return FALSE;
        }
        if (!CloseGoesOn(confirmed)) return FALSE;
    }
    if (!connection->IsConnected()) {
        // No request can reach the server any more: it sees the connection gone.
        FileLogPrintf("the server is not told: the connection to the server is gone");
        return TRUE;
    }
    if (const char* ended = app->TableEndedBy()) {
        // The server gave the table up (its report told the hall), or the recovery did and
        // disconnects: the window goes without a word to the server, which sees the
        // connection close.
        FileLogPrintf("the server is not told: the table has ended for this client (%s)", ended);
        return TRUE;
    }
    if (app->IsRoomOptionB64()) {
        CString text;
        if (connection->AskLeave(text, app->GetUserId(), app->GetChair())) {
            if (!tavo::ui::CloseUnaskedBecause()) {
                tavo::ui::CloseKeptByProgram("the server refused the leave");
                FileLogPrintf("the close is called off: the server refused the leave: %s",
                              text.GetString());
                int seconds = 5;
                CGameApp::MessageBoxModal(text, "确定", "取消", &seconds, 0, 0, 0, 0, 0);
                // A close that cannot be refused came while the box was up: the client ends.
                if (!m_hWnd || !tavo::ui::CloseUnaskedBecause()) return FALSE;
            }
            // The client ends all the same; the server sees its connection close.
            FileLogPrintf("the server keeps the player: %s", text.GetString());
        } else {
            // Not refused: the server's answer is the leave itself.
            FileLogPrintf("the player leaves the table (the ask for leave was not refused)");
        }
    } else {
        FileLogPrintf("the player leaves the table");
        connection->LeaveGame(app->GetUserId(), app->GetChair());
    }
    return TRUE;
}

bool CGameFrameWnd::CloseGoesOn(BOOL confirmed) {
    switch (tavo::ui::GetCloseState()) {
        case tavo::ui::CloseState::kQuitting:
            // The hall went (or the program ends otherwise) while the player was asked: no
            // answer was given, and the client ends as without a question, the seat kept.
            FileLogPrintf(
                "the close stops: the program ends before the question before leaving was "
                "answered; the server is not told");
            return false;
        case tavo::ui::CloseState::kUnasked:
            FileLogPrintf("the question before leaving ended unanswered: %s",
                          tavo::ui::CloseUnaskedBecause());
            return true;
        default:
            break;
    }
    if (const char* why = tavo::ui::CloseQuestionsWithdrawnBecause()) {
        tavo::ui::CloseKeptByProgram(why);
        FileLogPrintf("the close is called off: %s; the question before leaving no longer holds",
                      why);
        return false;
    }
    if (!confirmed) {
        const char* kept = tavo::ui::CloseKeptBecause();
        if (!kept) kept = m_pszPlayerStaysBecause;
        FileLogPrintf("the close is called off: %s", kept ? kept : "the player plays on");
        return false;
    }
    return true;
}

const char* CGameFrameWnd::CloseCannotBeRefused() {
    if (const char* cause = tavo::ui::CloseUnaskedBecause()) return cause;
    CGameApp* app = App();
    if (const char* ended = app->TableEndedBy()) return ended;
    CGameConnection* connection = app->GetConnection();
    if (!connection || !connection->IsConnected()) return kConnectionLost;
    return nullptr;
}

void CGameFrameWnd::OnCloseWhileClosing() {
    const char* cause = CloseCannotBeRefused();
    if (!cause) {
        FileLogPrintf("a further close waits for the answer to the close's question");
        return;
    }
    // The running close goes on unasked once its question has ended; this close ends here.
    if (!tavo::ui::CloseUnaskedBecause()) {
        FileLogPrintf("a further close ends the close's question: %s", cause);
        tavo::ui::CloseUnasked(cause);
    }
}

BOOL CGameFrameWnd::ConfirmQuit() {
    int seconds = 5;
    if (App()->IsQuitForbidden()) {
        tavo::ui::CloseKeptByProgram("this room does not let a player leave a running game");
        CGameApp::MessageBoxModal(
            "生命不息，战斗不止，请继续游戏。\r\n(如果有玩家长时间不活动，请您等待2分钟后再退出)",
            "确定", "取消", &seconds, 0, 0, 0, 0, 0);
        return FALSE;
    }
    return CGameApp::MessageBoxModal("游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？",
                                     "确定", "取消", &seconds, 0x21, 0, 0, 0, 0) != IDCANCEL;
}

// --- Notices ---

BOOL CGameFrameWnd::IsNoticeDownloadRunning() const {
    for (const NoticeDownloadRef& c : m_notices)
        if (!c->finished) return TRUE;
    return FALSE;
}

void CGameFrameWnd::DownloadNotice() {
    // One download at a time: a slow server does not pile up threads.
    if (IsNoticeDownloadRunning()) {
        FileLogPrintf("notice download still running; none started");
        return;
    }
    CGameApp* app = App();
    auto context = std::make_shared<NoticeDownloadContext>();
    context->frame = m_hWnd;
    GbkCopy(context->host, sizeof(context->host), app->GetNoticeHost());
    std::snprintf(context->path, sizeof(context->path), "/notify/game/%d.txt", app->GetGameId());
    std::snprintf(context->localFile, sizeof(context->localFile), "%s%d_%d.txt",
                  CGameApp::GetTempDir().GetString(), app->GetNoticeId(), app->GetGameId());
    m_notices.push_back(context);
    auto* threadRef = new NoticeDownloadRef(context);
    HANDLE thread = CreateThread(nullptr, 0, NoticeDownloadThread, threadRef, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
    } else {
        delete threadRef;
        context->finished = 1;
    }
}

DWORD WINAPI CGameFrameWnd::NoticeDownloadThread(LPVOID param) {
    // The thread's own reference keeps the context alive after the frame is gone.
    std::unique_ptr<NoticeDownloadRef> ref(static_cast<NoticeDownloadRef*>(param));
    NoticeDownloadContext* c = ref->get();
    CString url;
    url.Format("%s/%s", c->host, c->path);
    EnsureHttpPrefix(url);
    CInternetSession session(nullptr, 1, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    CStdioFile* remote = nullptr;
    try {
        remote = session.OpenURL(url, 1, INTERNET_FLAG_TRANSFER_BINARY);
    } catch (CInternetException* e) {
        FileLogPrintf("notice %s: download failed (%u)", url.GetString(),
                      static_cast<unsigned>(e->m_dwError));
        e->Delete();
    }
    if (remote) {
        HANDLE file = CreateFile(c->localFile, GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char piece[1024];
            bool written = false;
            bool accepted = true;
            for (;;) {
                const UINT n = remote->Read(piece, 1023);
                if (n == 0) break;
                if (!written) {
                    char head[9] = {};
                    std::memcpy(head, piece, n < 8 ? n : 8);
                    if (strncasecmp(head, "<notify>", 8) != 0) {
                        FileLogPrintf("notice %s does not begin with <notify>", url.GetString());
                        accepted = false;
                        break;
                    }
                }
                DWORD done = 0;
                WriteFile(file, piece, n, &done, nullptr);
                written = true;
            }
            // An empty download holds no notice (and must not cut the file to nothing).
            if (accepted && !written) {
                FileLogPrintf("notice %s is empty", url.GetString());
                accepted = false;
            }
            if (accepted) SetEndOfFile(file);
            CloseHandle(file);
            if (accepted) InterlockedExchange(&c->done, 1);
        }
        remote->Close();
        delete remote;
    }
    session.Close();
    InterlockedExchange(&c->finished, 1);
    if (IsWindow(c->frame))
        ::PostMessage(c->frame, WM_GAME_NOTICE_DOWNLOADED, reinterpret_cast<WPARAM>(c), 0);
    return 0;
}

LRESULT CGameFrameWnd::OnNoticeDownloaded(WPARAM wParam, LPARAM) {
    NoticeDownloadRef context;
    for (auto it = m_notices.begin(); it != m_notices.end(); ++it) {
        if (it->get() == reinterpret_cast<NoticeDownloadContext*>(wParam)) {
            context = *it;
            m_notices.erase(it);
            break;
        }
    }
    if (!context || !context->done) return 0;
    HANDLE file = CreateFile(context->localFile, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const DWORD size = GetFileSize(file, nullptr);
    std::string text;
    if (size != INVALID_FILE_SIZE && size > 0) {
        text.resize(size);
        DWORD read = 0;
        ReadFile(file, text.data(), size, &read, nullptr);
        text.resize(read);
    }
    CloseHandle(file);
    DeleteFile(context->localFile);
    ShowNoticeInChat(text.c_str());
    return 0;
}

void CGameFrameWnd::ShowNoticeInChat(const char* text) {
    if (CGameChatView* chat = GetChatView()) chat->ShowNotice(text);
}

void CGameFrameWnd::FreeNoticeDownloads() {
    m_notices.clear();
}

LRESULT CGameFrameWnd::OnUrlOpened(WPARAM wParam, LPARAM) {
    CGameApp::ShowStatus(nullptr, FALSE);
    AnswerOpenUrl(reinterpret_cast<void*>(wParam));
    return 0;
}

// --- Skins ---

LRESULT CGameFrameWnd::OnShowSkinMenu(WPARAM wParam, LPARAM) {
    const RECT* r = reinterpret_cast<const RECT*>(wParam);
    CRect frame;
    GetWindowRect(&frame);
    const int y = (r ? r->bottom : 0) + frame.top;
    int x = frame.right;
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    if (x > screen) x = screen;
    const UINT command = App()->GetSkinManager()->TrackSkinMenu(x, y, GetDialogBar());
    if (command > 0) PostMessage(WM_GAME_SKIN_COMMAND, command);
    return 1;
}

LRESULT CGameFrameWnd::OnSkinCommand(WPARAM wParam, LPARAM) {
    CWaitCursor wait;
    const UINT command = static_cast<UINT>(wParam);
    CGameApp* app = App();
    if (command == ID_SKIN_MORE_CMD) {
        app->OpenUrl(app->GetSkinPageUrl());
    } else if (command >= ID_SKIN_FIRST_CMD && command <= ID_SKIN_LAST_CMD) {
        CGameSkinManager* skins = app->GetSkinManager();
        auto it = skins->m_skins.find(static_cast<int>(command - ID_SKIN_FIRST_CMD));
        const CString path = it == skins->m_skins.end() ? CString() : it->second;
        if (PathExists(path, FALSE) && path.CompareNoCase(skins->GetPath()) != 0) {
            ShowWindow(SW_MINIMIZE);
            skins->m_strPending = path;
            SetTimer(IDT_APPLY_SKIN, 1);
        }
    }
    return 0;
}

void CGameFrameWnd::ApplySkin(const char* skinIni) {
    try {
        App()->GetSkinManager()->SavePath(skinIni);
        if (CGameCommThread* thread = CGameApp::GetCommThread()) {
            const HWND status = thread->GetStatusWnd();
            char* copy = new char[260]();
            GbkCopy(copy, 260, skinIni);
            // The status window frees the copy when it handled it.
            if (!status ||
                !::SendMessage(status, WM_GAME_STATUS_RESKIN, reinterpret_cast<WPARAM>(copy), 0))
                delete[] copy;
        }
        zdskinSwitch(skinIni, 1);
        LoadSplitterBitmaps();
    } catch (...) {
        FileLogPrintf("switching to skin %s failed", skinIni);
    }
    ShowWindow(SW_RESTORE);
    CRect r;
    GetWindowRect(&r);
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.Width(), r.Height()));
}

// --- The hall's copy-data messages ---

BOOL CGameFrameWnd::OnCopyData(CWnd* /*wnd*/, COPYDATASTRUCT* data) {
    const int type = data ? static_cast<int>(data->dwData) : 0;
    switch (type) {
        case HALL_DATA_TABLE_INFO:
        case HALL_DATA_LOOKER_ENTER:
        case HALL_DATA_PLAYER_EXIT:
        case HALL_DATA_PLAYER_DETAILS:
        case HALL_DATA_EXTENSION: {
            const int length = static_cast<int>(data->cbData);
            std::vector<unsigned char> payload;
            if (!DecipherHallPayload(data->lpData, length, payload)) {
                FileLogPrintf("hall data of type %d (%d bytes) cannot be deciphered", type, length);
                break;
            }
            if (length % 16)
                FileLogPrintf("hall data of type %d: a partial block of %d bytes left out", type,
                              length % 16);
            const int size = static_cast<int>(payload.size());
            if (type == HALL_DATA_TABLE_INFO) OnHallTableInfo(payload.data(), size);
            if (type == HALL_DATA_LOOKER_ENTER) OnHallLookerEnter(payload.data(), size);
            if (type == HALL_DATA_PLAYER_EXIT) OnHallPlayerExit(payload.data(), size);
            if (type == HALL_DATA_PLAYER_DETAILS) OnHallPlayerDetails(payload.data(), size);
            if (type == HALL_DATA_EXTENSION) OnHallData13(payload.data(), size);
            break;
        }
        default:
            break;
    }
    return static_cast<BOOL>(Default());
}

void CGameFrameWnd::OnHallTableInfo(const void* payload, int length) {
    HallSnapshot snapshot;
    if (!DecodeHallSnapshot(CWireReader(payload, length), &snapshot)) {
        FileLogPrintf("table snapshot of %d bytes does not hold its records; ignored", length);
        return;
    }
    CGameApp* app = App();
    if (m_bTableInfoLoaded && app->IsGameRunning()) {
        // The seats change between hands only, as the server's sit-downs and stand-ups do: a
        // hand goes on with the players it began with.
        FileLogPrintf("a further table snapshot during a game; ignored");
        return;
    }
    // What the seats and the lookers held, to show what a later snapshot changes.
    std::vector<PlayerRecord> before;
    if (m_bTableInfoLoaded) {
        for (int chair = 0; chair < MAX_CHAIRS; ++chair)
            before.push_back(*app->GetSeat(chair));
        for (int i = 0; i < MAX_LOOKERS; ++i)
            before.push_back(*app->GetLookerRecord(i));
    }
    if (!app->LoadHallSnapshot(&snapshot)) {
        FileLogPrintf("table snapshot without this client's own record; waiting for another");
    } else if (m_bTableInfoLoaded) {
        // The table is entered once: a later snapshot only brings the records up to date, and
        // the list and the table's seats with them.
        FileLogPrintf(
            "a further table snapshot updated the tables; the table is not entered again");
        ShowSnapshotChanges(before);
    } else {
        m_bTableInfoLoaded = TRUE;
        PostMessage(WM_GAME_TABLE_INFO_READY);
    }
}

void CGameFrameWnd::ShowSnapshotChanges(const std::vector<PlayerRecord>& before) {
    CGameApp* app = App();
    CGamePlayerView* players = GetPlayerView();
    CGameTableView* table = GetTableView();
    const auto present = [app](int userId) { return userId != 0 && app->FindPlayer(userId); };
    // Who left the table, and each chair whose player changed: its seat (and the score
    // board's row) go first, as at a stand-up.
    for (std::size_t i = 0; i < before.size(); ++i) {
        PlayerRecord old = before[i];
        if (old.userId == 0) continue;
        const bool seat = i < MAX_CHAIRS;
        if (seat && app->GetSeat(static_cast<int>(i))->userId != old.userId && table)
            table->OnPlayerStandUp(&old);
        if (!present(old.userId) && players) players->RemovePlayer(&old);
    }
    for (int chair = 0; chair < MAX_CHAIRS; ++chair) {
        PlayerRecord* seat = app->GetSeat(chair);
        if (seat->userId == 0) continue;
        if (seat->userId != before[chair].userId) {
            app->LoadPortrait(seat->portrait);
            if (table) table->OnPlayerSitDown(seat);
        }
        if (players) players->AddPlayer(seat);
    }
    for (int i = 0; i < MAX_LOOKERS; ++i) {
        PlayerRecord* looker = app->GetLookerRecord(i);
        // A user the list shows seated keeps that row (a snapshot may name one in both).
        if (looker->userId != 0 && players && app->FindPlayer(looker->userId) == looker)
            players->AddPlayer(looker);
    }
    if (players) players->ShowWatchedPlayers();
}

void CGameFrameWnd::OnHallLookerEnter(const void* payload, int length) {
    PlayerRecord record;
    if (!DecodePlayerRecord(CWireReader(payload, length), 0, &record)) {
        FileLogPrintf("looker record of %d bytes is too short; ignored", length);
        return;
    }
    CGameApp* app = App();
    if (record.userId == 0 || (record.userId == app->GetUserId() && !app->IsLooker())) {
        FileLogPrintf("looker record of user %d ignored: no user, or this seated client",
                      record.userId);
        return;
    }
    // A looker has one record: one who enters again brings it up to date.
    PlayerRecord* slot = nullptr;
    bool again = false;
    for (int i = 0; i < MAX_LOOKERS && !again; ++i) {
        PlayerRecord* r = app->GetLookerRecord(i);
        if (r->userId == record.userId) {
            slot = r;
            again = true;
        } else if (!slot && r->userId == 0) {
            slot = r;
        }
    }
    if (!slot) return;
    // A seated player who watches now has left the chair (the server's stand-up may come late;
    // it then finds the chair empty and does nothing).
    for (int chair = 0; chair < MAX_CHAIRS; ++chair) {
        PlayerRecord* seat = app->GetSeat(chair);
        if (seat->userId != record.userId) continue;
        FileLogPrintf("user %d of chair %d enters as a looker: stands up first", record.userId,
                      chair);
        CGameNotifyHandler::StandUpRecord(seat);
    }
    *slot = record;
    if (CGamePlayerView* view = GetPlayerView()) view->AddLooker(&record);
    if (CGameChatView* chat = GetChatView()) chat->OnLookerEnter(&record);
}

void CGameFrameWnd::OnHallPlayerExit(const void* payload, int length) {
    HallPlayerExit exit;
    if (!DecodePlayerExit(CWireReader(payload, length), &exit)) {
        FileLogPrintf("player-exit record of %d bytes is too short; ignored", length);
        return;
    }
    CGameApp* app = App();
    if (!m_bSessionActive) return;
    if (exit.tableNo != app->GetTableNo() || exit.hallWnd != HandleToUlong(app->GetHallWnd()))
        return;
    if (!app->IsLooker()) app->GetConnection()->LeaveGame(exit.userId, exit.chair);
    if (CGameTableView* view = GetTableView()) view->OnGameEnd();
    // The server is still there: the close that the timer begins tells it what any close does.
    FileLogPrintf(
        "another player left the table and its game is over; the close 3 seconds later tells "
        "the server while the connection holds");
    OnPlayerQuit(&exit);
}

void CGameFrameWnd::OnPlayerQuit(const HallPlayerExit* exit) {
    CString text;
    text.Format("%s已经退出,游戏结束。", App()->GetChairDisplayName(exit->chair).GetString());
    CGameApp::ShowStatusFor(text, 3);
    m_nCloseTimer = SetTimer(IDT_CLOSE_FRAME, 3000);
}

void CGameFrameWnd::OnHallPlayerDetails(void* payload, int length) {
    PlayerRecord record;
    if (!DecodePlayerRecord(CWireReader(payload, length), 0, &record)) {
        FileLogPrintf("player-details record of %d bytes is too short; ignored", length);
        return;
    }
    SendMessage(WM_GAME_PLAYER_DETAILS, reinterpret_cast<WPARAM>(&record), 0);
}

// --- Document and view of the template ---

IMPLEMENT_DYNCREATE(CGameDoc, CDocument)

BOOL CGameDoc::OnNewDocument() {
    return CDocument::OnNewDocument();
}

IMPLEMENT_DYNCREATE(CGameView, CView)

void CGameView::OnDraw(CDC* /*dc*/) {}
