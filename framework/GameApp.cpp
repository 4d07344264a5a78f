#include "framework/GameApp.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/ClientUtil.h"
#include "framework/GameChatView.h"
#include "framework/GameCommThread.h"
#include "framework/GameConnection.h"
#include "framework/GameFormView.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameMessageBox.h"
#include "framework/MachineId.h"
#include "framework/skin/GameSkinManager.h"
#include "framework/widgets/RichEditInit.h"
#include "net/FileLog.h"
#include "net/NetUtil.h"
#include "platform/ui/uithread.h"
#include "platform/win/asyncsocket.h"
#include "platform/win/process.h"

IMPLEMENT_DYNAMIC(CGameApp, CWinApp)

namespace {

// The running communication thread (set by StartCommThread, cleared by StopCommThread).
CGameCommThread* g_commThread = nullptr;

// A decimal field of the command line: atoi's reading, but a number beyond the int range is
// cut to it instead of being undefined.
int DecimalField(const char* text) {
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > 0x7FFFFFFFLL) return 0x7FFFFFFF;
    if (v < -0x7FFFFFFFLL - 1) return -0x7FFFFFFF - 1;
    return static_cast<int>(v);
}

// A text formatted printf-style (paths and addresses).
CString Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
CString Formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CString text;
    text.FormatV(format, args);
    va_end(args);
    return text;
}

// The context of a web page being opened: the window told when done, and the address.
struct OpenUrlContext {
    HWND window;
    char url[1024];
    BOOL opened;  // set by the thread: the browser took the address
};

}  // namespace

CGameApp::CGameApp(const char* appName, int defaultPort, int versionMajor, int versionMinor)
    : CWinApp(appName),
      m_nVersionMajor(versionMajor),
      m_nVersionMinor(versionMinor),
      m_nDefaultPort(defaultPort),
      m_strAppName(appName) {
    MeasureScreen();
    m_imagesLarge.Create(32, 32, ILC_COLOR24 | ILC_MASK, 4, 1);
    m_imagesSmall.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 1);
}

CGameApp::~CGameApp() {
    if (m_bRelaunch) Relaunch();
}

CGameApp* CGameApp::Get() {
    return dynamic_cast<CGameApp*>(AfxGetApp());
}

CGameFrameWnd* CGameApp::GetMainFrame() {
    return dynamic_cast<CGameFrameWnd*>(AfxGetMainWnd());
}

// --- Start-up and shut-down ---

void CGameApp::MeasureScreen() {
    m_bSmallScreen = GetSystemMetrics(SM_CYSCREEN) <= 600 ? 1 : 0;
}

BOOL CGameApp::InitInstance() {
    // The program's application object is made before the display is open, when the screen's
    // size is not known yet: measured again now.
    MeasureScreen();
    FileLogInit("Game", 0xA001D);
    tavo::ui::SetDisplayLostReport([](const char* line) { FileLogPrintf("%s", line); });
    FileLogPrintf("screen %dx%d, the %s layout", GetSystemMetrics(SM_CXSCREEN),
                  GetSystemMetrics(SM_CYSCREEN), m_bSmallScreen ? "small-screen" : "large");
    GetSkinManager()->Load();
    if (!ParseHallCommandLine()) return FALSE;
    AfxEnableControlContainer();
    Enable3dControls();
    RegisterSocketWindowClass();
    if (!AfxSocketInit()) {
        AfxMessageBox("Windows通信端口初始化失败。", MB_ICONSTOP);
        return FALSE;
    }
    InitRichEdit20();
    if (!StartCommThread()) return FALSE;
    return ConnectServer();
}

int CGameApp::ExitInstance() {
    GetSkinManager()->Unload();
    // The connection goes first, while its socket window's class is still registered and the
    // log still takes its last lines; its worker ends with the application, not at the
    // process's end, where the thread records of the platform are already gone.
    StopCommThread();
    if (CGameConnection* connection = GetConnection()) connection->Disconnect();
    UnregisterSocketWindowClass();
    try {
        FileLogTerm();
    } catch (...) {
    }
    return CWinApp::ExitInstance();
}

BOOL CGameApp::PreTranslateMessage(MSG* msg) {
    // Pre-translation walks from the window that has the focus up through its parents, so the
    // table view sees the keys typed in a side pane (the chat's edit box) only when it is given
    // them here, before any window on that walk.
    constexpr UINT kFirstKeyMessage = 0x100, kLastKeyMessage = 0x108;
    if (msg && msg->hwnd && msg->message >= kFirstKeyMessage && msg->message <= kLastKeyMessage) {
        CGameFrameWnd* frame = GetMainFrame();
        CGameTableView* view = frame ? frame->GetTableView() : nullptr;
        const HWND own = view ? view->GetSafeHwnd() : nullptr;
        // The frame and its child windows, but the view and the windows inside it (they get
        // there on the walk itself). Windows over the frame (a box, a dialog of the view: owned
        // windows, not child windows) are none of the table's business: their keys stay there.
        const HWND target = msg->hwnd;
        const bool inFrame =
            own && target != own && !::IsChild(own, target) &&
            (target == frame->GetSafeHwnd() || ::IsChild(frame->GetSafeHwnd(), target));
        if (inFrame && view->PreTranslateMessage(msg)) return TRUE;
    }
    return CWinApp::PreTranslateMessage(msg);
}

BOOL CGameApp::ConnectServer() {
    if (m_bNoHall) return TRUE;
    ShowStatus("正在连接游戏服务器......", TRUE);
    CGameConnection* connection = GetConnection();
    connection->LoadProxySettings(GetHallIniPath());
    connection->InitCipher();
    connection->SetNotifyThreadId(g_commThread ? g_commThread->m_nThreadID : 0);
    int proxyFailed = 0;
    if (!connection->Connect("", m_szServerHost, m_nServerPort, &proxyFailed)) {
        CString text;
        if (proxyFailed == 1) {
            text.Format("无法连接代理服务器【%s】，请检查设置是否正确。",
                        connection->GetProxyHost().GetString());
        } else {
            text = "无法连接游戏服务器，请稍后再试。";
        }
        FileLogPrintf("connect to %s:%d failed", m_szServerHost, m_nServerPort);
        ShowStatus(text, TRUE);
        Sleep(3000);
        NotifyHallExit(nullptr);
        return FALSE;
    }
    FileLogPrintf("connected to the game server %s:%d", m_szServerHost, m_nServerPort);
    CString text;
    if (!connection->CheckVersion(text, &m_nRequiredMajor, &m_nRequiredMinor)) {
        FileLogPrintf("version check failed: %s", text.GetString());
        ShowStatus(text, TRUE);
        Sleep(3000);
        NotifyHallExit(nullptr);
        return FALSE;
    }
    FileLogPrintf("version checked");
    ShowStatus(nullptr, FALSE);
    return TRUE;
}

void CGameApp::Disconnect() {
    GetConnection()->Disconnect();
}

void CGameApp::EndTable(const char* how) {
    if (m_pszTableEndedBy) return;
    m_pszTableEndedBy = how;
    FileLogPrintf("the table has ended for this client: %s", how);
}

// --- The communication thread ---

BOOL CGameApp::StartCommThread() {
    auto* thread = new CGameCommThread;
    // The object outlives its thread: StopCommThread deletes it once the thread has ended.
    thread->m_bAutoDelete = FALSE;
    if (!thread->CreateThread(CREATE_SUSPENDED)) {
        delete thread;
        AfxMessageBox("通讯线程创建失败。", MB_ICONSTOP);
        return FALSE;
    }
    thread->ResumeThread();
    // Its queue and windows exist once it has started: posts to it cannot get lost.
    if (!thread->WaitStarted(10000)) {
        FileLogPrintf("communication thread did not start");
        TerminateThread(thread->m_hThread, 0);
        AfxMessageBox("通讯线程创建失败。", MB_ICONSTOP);
        return FALSE;
    }
    g_commThread = thread;
    return TRUE;
}

void CGameApp::StopCommThread() {
    CGameCommThread* thread = g_commThread;
    if (!thread) return;
    g_commThread = nullptr;
    thread->PostThreadMessage(WM_GAME_COMM_QUIT, 0, 0);
    // Up to 1000 ms, answering meanwhile what the thread sends to this one (its windows may
    // need this thread while they go), so that the wait cannot hold up the thread it awaits.
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= 1000) break;
        HANDLE handle = thread->m_hThread;
        const DWORD woken =
            MsgWaitForMultipleObjects(1, &handle, FALSE, 1000 - elapsed, QS_SENDMESSAGE);
        if (woken == WAIT_OBJECT_0) {
            delete thread;
            return;
        }
        if (woken != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    // A thread cannot be killed here: ask it to end once more and leave its object to it.
    FileLogPrintf("communication thread did not end within 1000 ms; left running");
    TerminateThread(thread->m_hThread, 0);
}

CGameCommThread* CGameApp::GetCommThread() {
    return g_commThread;
}

void CGameApp::ShowStatus(const char* text, BOOL show) {
    if (!g_commThread) return;
    if (!show || !text) {
        g_commThread->PostThreadMessage(WM_GAME_COMM_STATUS, 0, 0);
        return;
    }
    const std::size_t n = std::strlen(text);
    char* copy = new char[n + 2]();
    std::memcpy(copy, text, n);
    if (!g_commThread->PostThreadMessage(WM_GAME_COMM_STATUS, reinterpret_cast<WPARAM>(copy), 0))
        delete[] copy;
}

void CGameApp::ShowStatusFor(const char* text, int seconds) {
    if (!g_commThread || !text) return;
    const std::size_t n = std::strlen(text);
    char* copy = new char[n + 2]();
    std::memcpy(copy, text, n);
    if (!g_commThread->PostThreadMessage(WM_GAME_COMM_STATUS, reinterpret_cast<WPARAM>(copy),
                                         seconds))
        delete[] copy;
}

void CGameApp::AttachGameWindow(HWND frame) {
    if (g_commThread)
        g_commThread->PostThreadMessage(WM_GAME_COMM_SET_TARGET, reinterpret_cast<WPARAM>(frame),
                                        0);
    if (m_bNoHall || !IsWindow(m_hHallWnd)) return;
    DWORD_PTR result = 0;
    SendMessageTimeout(m_hHallWnd, WM_HALL_GAME_WINDOW, reinterpret_cast<WPARAM>(frame), m_nTableNo,
                       SMTO_NORMAL, 5000, &result);
}

void CGameApp::NotifyHallExit(HWND frame) {
    if (m_bRelaunch || m_bNoHall || !IsWindow(m_hHallWnd)) return;
    // The client ends once: one exit record per end, whichever way came first.
    if (m_bHallExitSent) {
        FileLogPrintf("exit record sent already; not sent again");
        return;
    }
    m_bHallExitSent = TRUE;
    HallExitRecord r;
    r.frameWnd = HandleToUlong(frame);
    r.userId = m_nUserId;
    r.tableNo = m_nTableNo;
    r.chair = m_nChair;
    r.requiredMajor = m_nRequiredMajor;
    r.isLooker = m_bLooker;
    r.disconnectedPlaying = m_bDisconnectedPlaying;
    r.gameId = m_nGameId;
    r.requiredMinor = m_nRequiredMinor;
    unsigned char bytes[HALL_EXIT_RECORD_SIZE];
    EncodeHallExitRecord(r, bytes);
    COPYDATASTRUCT cds;
    cds.dwData = m_bDisconnectedPlaying ? HALL_EXIT_DISCONNECTED : HALL_EXIT_NORMAL;
    cds.cbData = HALL_EXIT_RECORD_SIZE;
    cds.lpData = bytes;
    DWORD_PTR result = 0;
    SendMessageTimeout(m_hHallWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(frame),
                       reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result);
}

// --- Hooks ---

int CGameApp::IsGameRunning() {
    CGameFrameWnd* frame = GetMainFrame();
    if (!frame) return 0;
    CGameTableView* view = frame->GetTableView();
    return view ? static_cast<int>(view->GetGameTimerId()) : 0;
}

CGameNotifyHandler* CGameApp::GetNotifyHandler() {
    return nullptr;
}

CGameSkinManager* CGameApp::GetSkinManager() {
    return nullptr;
}

CGameConnection* CGameApp::GetConnection() {
    return nullptr;
}

BOOL CGameApp::IsQuickDraw() {
    return FALSE;
}

void* CGameApp::GetReplyBuffer() {
    return nullptr;
}

int CGameApp::GetReplyBufferSize() {
    return GAME_REPLY_BUFFER_SIZE;
}

void CGameApp::PlaySound(int /*soundId*/, int /*flags*/) {}

BOOL CGameApp::IsQuiet() {
    return FALSE;
}

void CGameApp::LeaveGame() {
    GetConnection()->LeaveGame(m_nUserId, m_nChair);
    if (CGameFrameWnd* frame = GetMainFrame()) {
        if (CGameTableView* view = frame->GetTableView()) view->OnGameEnd();
    }
    Disconnect();
}

void CGameApp::ListSoundDirs(CStringList& list0, CStringList& list1) {
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(GetExeDir() + "Sound\\*.*", &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!std::strcmp(data.cFileName, ".") || !std::strcmp(data.cFileName, "..")) continue;
        if (data.cFileName[0] == '0') list0.AddTail(data.cFileName);
        if (data.cFileName[0] == '1') list1.AddTail(data.cFileName);
    } while (FindNextFile(find, &data));
    FindClose(find);
}

void CGameApp::LoadTablePlayers(const TablePlayersBlock* block) {
    const int n = static_cast<int>(block->players.size());
    for (int i = 0; i < n; ++i) {
        if (block->chairIds[i] == m_nUserId) {
            m_nChair = i;
            break;
        }
    }
    m_nTableNo = block->tableNo;
    m_tableInfo.tableNo = block->tableNo;
    m_tableInfo.seatedCount = n;
    std::memset(m_seats, 0, sizeof(m_seats));
    for (int i = 0; i < n; ++i)
        PlayerRecordFromWire(&m_seats[i], &block->players[i]);
}

// --- Web pages ---

void CGameApp::OpenUrl(const char* url) {
    if (!url) return;
    BeginWaitCursor();
    char head[33];
    GbkCopy(head, sizeof(head), url);
    CString status;
    status.Format("正在打开%s...", head);
    ShowStatusFor(status, 20);
    if (std::strlen(url) > 1023) {
        FileLogPrintf("address of %u bytes not opened", static_cast<unsigned>(std::strlen(url)));
    } else {
        auto* context = new OpenUrlContext{};
        CWnd* main = AfxGetMainWnd();
        context->window = main ? main->GetSafeHwnd() : nullptr;
        std::strcpy(context->url, url);
        HANDLE thread = ::CreateThread(nullptr, 0, OpenUrlThreadProc, context, 0, nullptr);
        if (thread) {
            CloseHandle(thread);
        } else {
            delete context;
        }
    }
    EndWaitCursor();
}

DWORD WINAPI CGameApp::OpenUrlThreadProc(LPVOID p) {
    auto* context = static_cast<OpenUrlContext*>(p);
    // Only web addresses reach the system's browser.
    if (IsWebUrl(context->url)) {
        HINSTANCE r =
            ShellExecute(nullptr, nullptr, "iexplore", context->url, nullptr, SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(r) <= 32)
            r = ShellExecute(nullptr, "open", context->url, nullptr, nullptr, SW_SHOWNORMAL);
        context->opened = reinterpret_cast<INT_PTR>(r) > 32;
        if (!context->opened)
            FileLogPrintf("no browser opened %.256s: %s", context->url,
                          tavo::win::LastShellExecuteFailure());
    } else {
        FileLogPrintf("not a web address, not opened: %.64s", context->url);
    }
    if (!context->window ||
        !PostMessage(context->window, WM_GAME_URL_OPENED, reinterpret_cast<WPARAM>(context), 0))
        delete context;
    return 0;
}

// Frees the context of OpenUrlThreadProc (for the frame that receives WM_GAME_URL_OPENED).
void FreeOpenUrlContext(void* context) {
    delete static_cast<OpenUrlContext*>(context);
}

namespace {

// A modeless box of the client (MessageBoxModeless), not yet shown.
CGameModelessBox* NewModelessBox(const char* text, const char* okCaption, const char* cancelCaption,
                                 int* seconds, int type, int a, int b, int c, int d) {
    auto* box = new CGameModelessBox;
    box->SetButtonText(okCaption, cancelCaption);
    box->SetText(text);
    if (seconds && *seconds > 0) box->SetSeconds(*seconds);
    box->SetType(65);
    box->SetType(type);
    box->SetExtraHeight(a);
    box->SetExtraWidth(b);
    box->SetOneButton(c);
    box->SetFocusOk(d);
    return box;
}

}  // namespace

// After OpenUrlThreadProc: a web address no browser opened is shown to the player in a box,
// to be opened by hand; the box only tells (the client stays when it goes). Frees the context.
void AnswerOpenUrl(void* context) {
    auto* c = static_cast<OpenUrlContext*>(context);
    if (c && !c->opened && IsWebUrl(c->url)) {
        CString text;
        text.Format("没有浏览器能打开网页，请在浏览器中打开：\r\n%s", c->url);
        int seconds = 60;  // time to copy the address
        CGameModelessBox* box = NewModelessBox(text, "确定", "", &seconds, 0, 0, 0, 1, 1);
        box->SetEndsClient(FALSE);
        // What the count-down counts: the box goes by itself.
        box->SetSecondsFormat("%d秒后关闭");
        if (box->Create(IDD_GAME_MESSAGE_BOX, AfxGetMainWnd())) {
            box->ShowWindow(SW_SHOW);
        } else {
            delete box;
        }
    }
    delete c;
}

// --- Chat text and message boxes ---

void CGameApp::AddChatText(const char* text) {
    CGameFrameWnd* frame = GetMainFrame();
    if (!frame) return;
    CGameChatView* chat = frame->GetChatView();
    if (!chat || !chat->GetSafeHwnd()) return;
    chat->SendMessage(WM_GAME_CHAT_APPEND, reinterpret_cast<WPARAM>(text), 0);
}

int CGameApp::MessageBoxModal(const char* text, const char* okCaption, const char* cancelCaption,
                              int* seconds, int type, int a, int b, int c, int d) {
    CGameMessageBox box(d ? IDD_GAME_MESSAGE_BOX_FOCUS : IDD_GAME_MESSAGE_BOX, AfxGetMainWnd());
    box.SetButtonText(okCaption, cancelCaption);
    box.SetText(text);
    if (seconds) box.SetSeconds(*seconds);
    box.SetType(type);
    box.SetExtraHeight(a);
    box.SetExtraWidth(b);
    box.SetOneButton(c);
    box.SetFocusOk(d);
    const int result = static_cast<int>(box.DoModal());
    if (seconds) *seconds = box.GetSeconds();
    return result;
}

BOOL CGameApp::MessageBoxModeless(const char* text, const char* okCaption,
                                  const char* cancelCaption, int* seconds, int type, int a, int b,
                                  int c, int d) {
    // One client-ending box at a time: while one is up, a later text joins it (the box posts
    // its one close when it goes) and the answer is that the box was shown already.
    if (CGameModelessBox* up = CGameModelessBox::GetClientEndingBox()) {
        up->AddText(text, seconds ? *seconds : 0);
        return TRUE;
    }
    CGameModelessBox* box =
        NewModelessBox(text, okCaption, cancelCaption, seconds, type, a, b, c, d);
    if (!box->Create(IDD_GAME_MESSAGE_BOX, AfxGetMainWnd())) {
        delete box;
        return FALSE;
    }
    return box->ShowWindow(SW_SHOW);
}

// --- Paths and addresses ---

CString CGameApp::GetExeDir() {
    char dir[MAX_PATH] = {};
    GetModuleDirectory(dir);
    return dir;
}

CString CGameApp::GetTempDir() {
    const CString dir = Formatted("%stemp\\", GetExeDir().GetString());
    CreateDirectory(dir, nullptr);
    return dir;
}

CString CGameApp::GetIniPath() {
    return Formatted("%s%s.ini", GetExeDir().GetString(), m_strAppName.GetString());
}

CString CGameApp::GetSkinIniPath() {
    char path[260] = {};
    GetPrivateProfileString("SKIN", "Path", "", path, sizeof(path), GetIniPath());
    return path;
}

CString CGameApp::GetHallIniPath() {
    return Formatted("%s%s.ini", GetPlatformDir().GetString(), HALL_SETTINGS_NAME);
}

CString CGameApp::GetUserDataPath() {
    return Formatted("%susers\\%d.dat", GetPlatformDir().GetString(), m_nUserId);
}

CString CGameApp::GetPortraitDir() {
    return Formatted("%sShare\\Image\\portrait\\", GetPlatformDir().GetString());
}

CString CGameApp::GetPlatformWebUrl() {
    // The hall names the platform's web address in its settings; without it, the notice host
    // of the room (the platform's web server) serves the pages.
    char value[260] = {};
    GetPrivateProfileString(HALL_WEB_SECTION, HALL_WEB_KEY_URL, "", value, sizeof(value),
                            GetHallIniPath());
    TrimBlanks(value);
    CString url = value[0] ? CString(value) : GetNoticeHost();
    EnsureHttpPrefix(url);
    if (url.Right(1) != "/") url += "/";
    return url;
}

CString CGameApp::GetRulesUrl() {
    return Formatted("%srules/%s.html", GetPlatformWebUrl().GetString(), m_strAppName.GetString());
}

CString CGameApp::GetSkinPageUrl() {
    return Formatted("%sskin/%s/", GetPlatformWebUrl().GetString(), m_strAppName.GetString());
}

CString CGameApp::GetAdvertUrl() {
    char value[260] = {};
    GetPrivateProfileString("ADVERT", "WWW3", "", value, sizeof(value), GetIniPath());
    TrimBlanks(value);
    if (value[0]) return value;
    return Formatted("%s/advert/window/%d/zr.htm", m_roomInfo.advertUrl, m_nGameId);
}

// --- Command line ---

CString CGameApp::GetHallCommandText() {
    // The hall's argument: the first after the program name, as the C runtime splits the
    // command line (so the bytes the hall gave, GBK, arrive unchanged).
    const std::vector<std::string> args =
        tavo::win::SplitCommandLine(std::string("\"\" ") + (m_lpCmdLine ? m_lpCmdLine : ""));
    return args.size() > 1 ? CString(args[1]) : CString();
}

BOOL CGameApp::ParseHallCommandLine() {
    if (m_bNoHall) return TRUE;
    CString line = GetHallCommandText();
    if (!line.IsEmpty() && line[0] == '"') line = line.Mid(1, line.GetLength() - 2);
    std::string text = line.str();
    char* fields[30] = {};
    char* rest = nullptr;
    const int count = SplitBar(text.data(), fields, 30, &rest);
    // Too few fields, or no server host (which would connect to this machine): not a command
    // line of the hall.
    if (count < HCL_MIN_FIELDS || fields[HCL_SERVER_HOST][0] == 0) {
        FileLogPrintf("command line of %d fields%s: not started by the hall", count,
                      count < HCL_MIN_FIELDS ? "" : " without a server host");
        if (AfxMessageBox("该程序必须从游戏大厅中启动,是否启动游戏大厅？",
                          MB_YESNO | MB_ICONINFORMATION) == IDYES)
            StartHall();
        return FALSE;
    }
    m_nGameId = DecimalField(fields[HCL_GAME_ID]);
    GbkCopy(m_szServerHost, sizeof(m_szServerHost), fields[HCL_SERVER_HOST]);
    m_nRoomId = DecimalField(fields[HCL_ROOM_ID]);
    m_hHallWnd = UlongToHwnd(static_cast<DWORD>(DecimalField(fields[HCL_HALL_WND])));
    m_nHallParam4 = DecimalField(fields[HCL_HALL_PARAM4]);
    m_nUserId = DecimalField(fields[HCL_USER_ID]);
    m_nTableNo = DecimalField(fields[HCL_TABLE_NO]);
    m_nChair = DecimalField(fields[HCL_CHAIR]);
    m_bLooker = DecimalField(fields[HCL_IS_LOOKER]);
    m_bRelaunched = count > HCL_IS_RELAUNCHED ? DecimalField(fields[HCL_IS_RELAUNCHED]) : 0;
    if (count > HCL_TITLE) GbkCopy(m_szTitle, sizeof(m_szTitle), fields[HCL_TITLE]);
    if (count > HCL_SERVER_PORT) m_nServerPort = DecimalField(fields[HCL_SERVER_PORT]);
    if (count > HCL_ROOM_OPTIONS) m_roomInfo.roomOptions = DecimalField(fields[HCL_ROOM_OPTIONS]);
    if (count > HCL_ROOM_OPTIONS_B)
        m_roomInfo.roomOptionsB = DecimalField(fields[HCL_ROOM_OPTIONS_B]);
    if (count > HCL_ROOM_PARAM77) m_roomInfo.param77 = DecimalField(fields[HCL_ROOM_PARAM77]);
    if (m_nServerPort == 0) m_nServerPort = m_nDefaultPort;
    FileLogPrintf("started by the hall: user %d, table %d, chair %d%s, \"%s\", %s:%d", m_nUserId,
                  m_nTableNo, m_nChair, m_bLooker ? " (looker)" : "", m_szTitle, m_szServerHost,
                  m_nServerPort);
    return TRUE;
}

CString CGameApp::FormatRelaunchCommandLine() {
    HallCommandLine c;
    c.gameId = m_nGameId;
    GbkCopy(c.serverHost, sizeof(c.serverHost), m_szServerHost);
    c.roomId = m_nRoomId;
    c.hallWnd = HandleToUlong(m_hHallWnd);
    c.hallParam4 = m_nHallParam4;
    c.userId = m_nUserId;
    c.tableNo = m_nTableNo;
    c.chair = m_nChair;
    c.isLooker = 0;
    c.isRelaunched = 1;
    GbkCopy(c.title, sizeof(c.title), m_szTitle);
    c.serverPort = m_nServerPort;
    c.roomOptions = m_roomInfo.roomOptions;
    c.roomOptionsB = m_roomInfo.roomOptionsB;
    c.roomParam77 = m_roomInfo.param77;
    return CString(FormatHallCommandLine(c));
}

// --- The hall's records ---

BOOL CGameApp::LoadHallSnapshot(const HallSnapshot* snapshot) {
    // The seats the snapshot names, and its lookers.
    const PlayerRecord* named[MAX_CHAIRS] = {};
    for (const PlayerRecord& r : snapshot->seated) {
        if (r.chair >= 0 && r.chair < MAX_CHAIRS) named[r.chair] = &r;
    }
    const std::size_t lookerCount =
        snapshot->lookers.size() < MAX_LOOKERS ? snapshot->lookers.size() : MAX_LOOKERS;
    // This client's own record must come from the snapshot itself, found as FindPlayer finds
    // it (seats first, then lookers): a record an earlier snapshot left in a seat says nothing
    // of where the player is now.
    const PlayerRecord* own = nullptr;
    for (int chair = 0; chair < MAX_CHAIRS && !own; ++chair) {
        if (named[chair] && named[chair]->userId == m_nUserId) own = named[chair];
    }
    for (std::size_t i = 0; i < lookerCount && !own; ++i) {
        if (snapshot->lookers[i].userId == m_nUserId) own = &snapshot->lookers[i];
    }
    // One without this client's own record (or with another looker flag or chair) leaves the
    // tables as they were.
    if (!own || own->isLooker != m_bLooker || own->chair != m_nChair) return FALSE;
    m_roomInfo = snapshot->room;
    m_tableInfo = snapshot->table;
    for (int chair = 0; chair < MAX_CHAIRS; ++chair) {
        if (named[chair]) m_seats[chair] = *named[chair];
    }
    for (std::size_t i = 0; i < lookerCount; ++i)
        m_lookers[i] = snapshot->lookers[i];
    // The seats it does not name, and the looker records past its own, keep what earlier
    // messages put there, but not a user the snapshot places anew: that user would hold two
    // places at the table.
    const auto placed = [&](int userId) {
        if (userId == 0) return false;
        for (int chair = 0; chair < MAX_CHAIRS; ++chair)
            if (named[chair] && named[chair]->userId == userId) return true;
        for (std::size_t i = 0; i < lookerCount; ++i)
            if (snapshot->lookers[i].userId == userId) return true;
        return false;
    };
    for (int chair = 0; chair < MAX_CHAIRS; ++chair) {
        if (named[chair] || !placed(m_seats[chair].userId)) continue;
        FileLogPrintf("table snapshot places user %d elsewhere: chair %d is cleared",
                      m_seats[chair].userId, chair);
        m_seats[chair] = PlayerRecord{};
    }
    for (std::size_t i = lookerCount; i < MAX_LOOKERS; ++i) {
        if (!placed(m_lookers[i].userId)) continue;
        FileLogPrintf("table snapshot places user %d elsewhere: looker record %zu is cleared",
                      m_lookers[i].userId, i);
        m_lookers[i] = PlayerRecord{};
    }
    if (snapshot->room.hasLevelNames) {
        std::string list(snapshot->levelNames);
        char* names[MAX_LEVEL_NAMES] = {};
        const int count = SplitBar(list.data(), names, MAX_LEVEL_NAMES, nullptr);
        for (int i = 0; i < count && names[i][0]; ++i) {
            CString name;
            name.Format("%s", names[i]);
            m_levelNames[i] = name;
        }
    }
    return TRUE;
}

void CGameApp::PlayerRecordFromWire(PlayerRecord* out, const PlayerWireRecord* in) {
    out->userId = in->userId;
    out->flags = in->flags;
    out->carried8 = in->word2;
    out->tableNo = in->tableNo;
    out->chair = in->chair;
    out->carried68 = in->word5;
    out->portrait = in->portrait;
    out->netSpeed = in->netSpeed;
    out->carried76 = in->word8;
    out->silver = in->silver;
    out->level = in->level;
    out->score = in->score;
    out->disconnects = in->disconnects;
    out->won = in->won;
    out->lost = in->lost;
    out->drawn = in->drawn;
    out->carried132 = in->word28;
    out->expSeconds = in->expSeconds;
    CopyTextField(out->name, sizeof(out->name), in->name);
    CopyTextField(out->nickname, sizeof(out->nickname), in->nickname);
    CGameApp* app = Get();
    CString level = app ? app->GetLevelName(in->level) : CString();
    CopyTextField(out->levelName, sizeof(out->levelName), level);
    out->expMinutes = in->expSeconds / 60;
}

void CGameApp::PlayerRecordToWire(PlayerWireRecord* out, const PlayerRecord* in) {
    out->userId = in->userId;
    out->flags = in->flags;
    out->word2 = in->carried8;
    out->tableNo = in->tableNo;
    out->chair = in->chair;
    out->word5 = in->carried68;
    out->portrait = in->portrait;
    out->netSpeed = in->netSpeed;
    out->word8 = in->carried76;
    out->silver = in->silver;
    out->level = in->level;
    out->score = in->score;
    out->disconnects = in->disconnects;
    out->won = in->won;
    out->lost = in->lost;
    out->drawn = in->drawn;
    out->word28 = in->carried132;
    out->expSeconds = in->expSeconds;
    CopyTextField(out->name, sizeof(out->name), in->name);
    CopyTextField(out->nickname, sizeof(out->nickname), in->nickname);
}

PlayerRecord* CGameApp::GetSeat(int chair) {
    return chair >= 0 && chair < MAX_CHAIRS ? &m_seats[chair] : nullptr;
}

PlayerRecord* CGameApp::GetLookerRecord(int index) {
    return index >= 0 && index < MAX_LOOKERS ? &m_lookers[index] : nullptr;
}

PlayerRecord* CGameApp::FindPlayer(int userId) {
    if (userId == 0) return nullptr;
    for (PlayerRecord& r : m_seats)
        if (r.userId == userId) return &r;
    for (PlayerRecord& r : m_lookers)
        if (r.userId == userId) return &r;
    return nullptr;
}

namespace {

CString DisplayNameOf(const PlayerRecord* r) {
    CString s;
    if (!r) return s;
    if (r->nickname[0]) {
        s.Format("%s[%s]", r->name, r->nickname);
    } else {
        s.Format("%s", r->name);
    }
    return s;
}

}  // namespace

CString CGameApp::GetUserName(int userId) {
    CString s;
    if (PlayerRecord* r = FindPlayer(userId)) s.Format("%s", r->name);
    return s;
}

CString CGameApp::GetUserDisplayName(int userId) {
    return DisplayNameOf(FindPlayer(userId));
}

int CGameApp::GetPortraitId(int userId) {
    PlayerRecord* r = FindPlayer(userId);
    return r ? r->portrait : 0;
}

int CGameApp::GetPlayerChair(int userId) {
    PlayerRecord* r = FindPlayer(userId);
    return r ? r->chair : -1;
}

int CGameApp::IsFriend(int userId) {
    PlayerRecord* r = FindPlayer(userId);
    return r ? r->isFriend : 0;
}

int CGameApp::IsUnwelcome(int userId) {
    PlayerRecord* r = FindPlayer(userId);
    return r ? r->isUnwelcome : 0;
}

int CGameApp::IsAcquaintance(int userId) {
    PlayerRecord* r = FindPlayer(userId);
    return r ? r->isKnown : 0;
}

int CGameApp::IsHighlightedUser(int userId) {
    if (userId == 0) return 0;
    for (PlayerRecord& r : m_lookers)
        if (r.userId == userId) return (r.flags & PLAYER_FLAG_HIGHLIGHTED) != 0;
    for (PlayerRecord& r : m_seats)
        if (r.userId == userId) return (r.flags & PLAYER_FLAG_HIGHLIGHTED) != 0;
    return 0;
}

int CGameApp::IsLookerId(int userId) {
    if (userId == 0) return 0;
    for (PlayerRecord& r : m_seats)
        if (r.userId == userId) return 0;
    for (PlayerRecord& r : m_lookers)
        if (r.userId == userId) return 1;
    return 0;
}

int CGameApp::GetChairUserId(int chair) {
    PlayerRecord* r = GetSeat(chair);
    return r ? r->userId : 0;
}

CString CGameApp::GetChairName(int chair) {
    CString s;
    if (PlayerRecord* r = GetSeat(chair)) s.Format("%s", r->name);
    return s;
}

CString CGameApp::GetChairDisplayName(int chair) {
    return DisplayNameOf(GetSeat(chair));
}

// --- Portraits and levels ---

void CGameApp::LoadPortrait(int portraitNumber) {
    if (m_portraits.count(portraitNumber)) return;
    CString file;
    file.Format("%s%d_0.bmp", GetPortraitDir().GetString(), portraitNumber);
    int index = -1;
    if (PathExists(file, FALSE)) {
        HBITMAP bitmap =
            static_cast<HBITMAP>(LoadImage(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        if (bitmap) {
            CBitmap picture;
            picture.Attach(bitmap);
            index = m_imagesLarge.Add(&picture, RGB(0, 128, 128));
            picture.DeleteObject();
        }
    }
    if (index < 0) {
        HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(151));
        if (icon) index = m_imagesLarge.Add(icon);
    }
    if (index < 0) {
        FileLogPrintf("portrait %d: no picture and no icon 151", portraitNumber);
        return;
    }
    HICON small = m_imagesLarge.ExtractIcon(index);
    m_imagesSmall.Add(small);
    if (small) DestroyIcon(small);
    m_portraits[portraitNumber] = index;
}

void CGameApp::LoadSeatPortraits() {
    for (PlayerRecord& r : m_seats)
        if (r.userId) LoadPortrait(r.portrait);
}

int CGameApp::GetPortraitIndex(int portraitNumber) {
    auto it = m_portraits.find(portraitNumber);
    return it == m_portraits.end() ? -1 : it->second;
}

CString CGameApp::GetLevelName(int level) {
    auto it = m_levelNames.find(level);
    return it == m_levelNames.end() ? CString() : it->second;
}
