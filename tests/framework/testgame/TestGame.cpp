/*
 * Stands in for a game layer on top of the framework: overrides record ids, counts and texts in
 * public members for tests to read, and most also repaint or run the framework's handler. Creating
 * the main window builds the frame, whose client area is two nested splitters holding the table,
 * player and chat views. When the frame receives WM_GAME_TABLE_ENTERED it passes the message to
 * each view, so one send fills the whole window. The views keep user ids or finished text rather
 * than record pointers, and look up the current players, names and room through CGameApp::Get()
 * when they need them.
 */
#include "tests/framework/testgame/TestGame.h"

#include <cstring>

#include "net/FileLog.h"
#include "platform/win/process.h"

// --- Connection and handler ---

int CTestConnection::GetRequestTimeout(int requestId) {
    // A positive override applies to every request id alike; zero or a negative value leaves the
    // choice to the base class.
    return timeoutSeconds > 0 ? timeoutSeconds : CGameConnection::GetRequestTimeout(requestId);
}

BOOL CTestConnection::SendKeepAlive() {
    // Counted before the attempt, so a keep-alive that fails to go out still shows in the count,
    // and lastKeepAlive tells the two cases apart.
    ++keepAlives;
    lastKeepAlive = CGameConnection::SendKeepAlive();
    return lastKeepAlive;
}

BOOL CTestConnection::SendRequest(CString& text, int requestId, int& size, void* body, int& result,
                                  void*& reply, BOOL waitReply) {
    // The id is recorded before the base class sends, so a request that fails is listed too, and
    // the order is that of the attempts.
    requests.push_back(requestId);
    return CGameConnection::SendRequest(text, requestId, size, body, result, reply, waitReply);
}

void CTestNotifyHandler::Dispatch(int id, void* body, int length) {
    // The game layer takes its own ids first and passes the rest on.
    if (id == GN_TEST_GAME) {
        // This notification stops here: the base dispatcher does not see it, and body and length
        // are not looked at.
        ++gameNotifications;
        calls.push_back("Game");
        return;
    }
    CGameNotifyHandler::Dispatch(id, body, length);
}

// Defines an override that records its own name through the # operator and then runs the
// framework's handler with the same arguments. The name goes in first, so anything that handler
// triggers is listed after it. OnTableStart is written out by hand below because it does not call
// the base class.
#define TEST_HANDLER(name)                                  \
    void CTestNotifyHandler::name(void* body, int length) { \
        calls.push_back(#name);                             \
        CGameNotifyHandler::name(body, length);             \
    }
TEST_HANDLER(OnPlayerScore)
TEST_HANDLER(OnSessionEnd)
TEST_HANDLER(OnChat)
TEST_HANDLER(OnCallPlayer)
TEST_HANDLER(OnPassUserToHall)
TEST_HANDLER(OnLookerLeave)
TEST_HANDLER(OnSilverNotEnough)
TEST_HANDLER(OnScoreNotEnough)
TEST_HANDLER(OnScoreOverLimit)
TEST_HANDLER(OnTotalRoundsOverLimit)
TEST_HANDLER(OnTableRoundsOverLimit)
TEST_HANDLER(OnOutsideOpenHours)
TEST_HANDLER(OnServerMessage)
TEST_HANDLER(OnPlayerSitDown)
TEST_HANDLER(OnPlayerStandUp)
TEST_HANDLER(OnRandomTable)
#undef TEST_HANDLER

void CTestNotifyHandler::OnTableStart(void* data, int length) {
    calls.push_back("OnTableStart");
    // The length is passed explicitly, so start data containing zero bytes is kept whole. A
    // negative length counts as empty, since converting it to an unsigned size would ask for a
    // huge copy.
    startData.assign(static_cast<const char*>(data), length > 0 ? length : 0);
}

// --- Views ---

namespace {

// Draws lines of text top-down from y, in the given colour.
void DrawLines(CDC* dc, const std::vector<std::string>& lines, int x, int y, COLORREF color) {
    // Without transparent mode each text would paint a box in the background colour over the table
    // or pane beneath it.
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(color);
    for (const std::string& line : lines) {
        dc->TextOut(x, y, line.c_str(), static_cast<int>(line.size()));
        // The line pitch in pixels; CTestChatView::OnDraw divides by the same 18 to find how many
        // lines fit, so change both together.
        y += 18;
    }
}

CGameApp* App() {
    return CGameApp::Get();
}

}  // namespace

// The frame names this class only by RUNTIME_CLASS, so the splitter needs dynamic creation and a
// default constructor to make the view.
IMPLEMENT_DYNCREATE(CTestTableView, CGameTableView)
BEGIN_MESSAGE_MAP(CTestTableView, CGameTableView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
END_MESSAGE_MAP()

CTestTableView::CTestTableView() : CGameTableView(IDD_TEST_TABLE) {
    m_crBackground = RGB(0, 64, 0);
}

BOOL CTestTableView::PreTranslateMessage(MSG* msg) {
    // Recorded before the base class runs, because the base may consume the message and the key
    // would then never reach a normal handler.
    if (msg->message == WM_KEYDOWN) keys.push_back(static_cast<UINT>(msg->wParam));
    return CGameTableView::PreTranslateMessage(msg);
}

void CTestTableView::OnPlayerSitDown(PlayerRecord* player) {
    // Only the id is kept, so the list stays valid whatever later happens to the record.
    satDown.push_back(player->userId);
    Invalidate();
}

void CTestTableView::OnPlayerStandUp(PlayerRecord* player) {
    stoodUp.push_back(player->userId);
    Invalidate();
}

void CTestTableView::OnPlayersReloaded() {
    ++reloads;
    Invalidate();
}

void CTestTableView::OnGameEnd() {
    ++gameEnds;
    StopGameTimer();
}

// The view takes over the bitmap: the one held before is deleted here. The caller must therefore
// not delete a handle it has passed in, nor pass the handle already held. Null just drops the
// current picture.
void CTestTableView::SetBackgroundBitmap(HBITMAP bitmap) {
    if (m_hBackground) DeleteObject(m_hBackground);
    m_hBackground = bitmap;
}

LRESULT CTestTableView::OnGameEntered(WPARAM, LPARAM) {
    ++entered;
    Invalidate();
    return 0;
}

void CTestTableView::OnDraw(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    DrawBackground(dc, &r);
    CGameApp* app = App();
    if (!app) return;
    CString title;
    // Table numbers count from zero inside the program and from one on screen, so table 3 is shown
    // as 第4桌.
    title.Format("Tavo  %s  第%d桌", app->GetRoomName().GetString(), app->GetTableNo() + 1);
    DrawLines(dc, {title.str()}, 12, 12, RGB(255, 255, 255));
    // The four seats round the table: bottom, right, top, left.
    const POINT seats[4] = {{r.Width() / 2 - 40, r.Height() - 40},
                            {r.Width() - 140, r.Height() / 2},
                            {r.Width() / 2 - 40, 40},
                            {20, r.Height() / 2}};
    // The table covers the middle half of the client area. In an 800 x 600 view it spans (200,150)
    // to (600,450), and the seat labels start at (360,560), (660,300), (360,40) and (20,300), all
    // outside it.
    CRect table(r.Width() / 4, r.Height() / 4, r.Width() * 3 / 4, r.Height() * 3 / 4);
    dc->FillSolidRect(&table, RGB(0, 96, 32));
    for (int chair = 0; chair < 4; ++chair) {
        const CString name = app->GetChairName(chair);
        // The array index is the chair number. A nameless chair still gets a label, and the labels
        // turn from grey to yellow once the table has been entered.
        DrawLines(dc, {name.IsEmpty() ? std::string("(空)") : name.str()}, seats[chair].x,
                  seats[chair].y, entered ? RGB(255, 230, 120) : RGB(160, 160, 160));
    }
}

IMPLEMENT_DYNCREATE(CTestPlayerView, CGamePlayerView)
BEGIN_MESSAGE_MAP(CTestPlayerView, CGamePlayerView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
END_MESSAGE_MAP()

CTestPlayerView::CTestPlayerView() : CGamePlayerView(IDD_TEST_PLAYERS) {}

void CTestPlayerView::AddPlayer(PlayerRecord* player) {
    // Empty seats are filtered here, which lets the loops below pass every chair and looker slot
    // without checking it first.
    if (!player || player->userId == 0 || !player->name[0]) return;
    // Dropping first keeps each id in the list once. A player added again moves to the end: adding
    // 1 to {1, 2, 3} gives {2, 3, 1}.
    Drop(player->userId);
    rows.push_back(player->userId);
    Invalidate();
}

// An id that is not listed is no error. Repainting is left to the callers.
void CTestPlayerView::Drop(int userId) {
    std::erase(rows, userId);
}

void CTestPlayerView::RemovePlayer(PlayerRecord* player) {
    Drop(player->userId);
    Invalidate();
}

void CTestPlayerView::RemoveLooker(PlayerRecord* player) {
    Drop(player->userId);
    CGamePlayerView::RemoveLooker(player);
    Invalidate();
}

void CTestPlayerView::ReloadPlayers() {
    // Rebuilds the list from the seats alone, in chair order; OnGameEntered also appends the
    // lookers.
    rows.clear();
    for (int chair = 0; chair < MAX_CHAIRS; ++chair)
        AddPlayer(App()->GetSeat(chair));
}

void CTestPlayerView::UpdatePlayerScores(void*) {
    ++scoreUpdates;
    Invalidate();
}

LRESULT CTestPlayerView::OnGameEntered(WPARAM, LPARAM) {
    ++entered;
    rows.clear();
    for (int chair = 0; chair < MAX_CHAIRS; ++chair)
        AddPlayer(App()->GetSeat(chair));
    for (int i = 0; i < MAX_LOOKERS; ++i)
        AddPlayer(App()->GetLookerRecord(i));
    return 0;
}

void CTestPlayerView::OnDraw(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(255, 255, 240));
    std::vector<std::string> text{"用户名            积分    银子"};
    for (int userId : rows) {
        PlayerRecord* p = App()->FindPlayer(userId);
        // Ids are resolved at each paint, so scores are current, and an id the application no
        // longer knows simply gets no row.
        if (!p) continue;
        CString line;
        line.Format("%-16s %6d  %6d%s", p->name, p->score, p->silver, p->isLooker ? " 旁观" : "");
        text.push_back(line.str());
    }
    DrawLines(dc, text, 6, 4, RGB(0, 0, 0));
}

IMPLEMENT_DYNCREATE(CTestChatView, CGameChatView)
BEGIN_MESSAGE_MAP(CTestChatView, CGameChatView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_MESSAGE(WM_GAME_CHAT_APPEND, OnAppendChat)
END_MESSAGE_MAP()

CTestChatView::CTestChatView() : CGameChatView(IDD_TEST_CHAT, IDC_TEST_CHAT_LOG) {}

void CTestChatView::Add(const std::string& line) {
    lines.push_back(line);
    // Lines can be added before the window exists; they are stored and appear at the first paint.
    if (GetSafeHwnd()) Invalidate();
}

void CTestChatView::ShowNotice(const char* text) {
    notices.push_back(text);
    Add(text);
}

void CTestChatView::OnLookerEnter(PlayerRecord* player) {
    Add(std::string(player->name) + "进入旁观");
}

void CTestChatView::OnLookerLeave(PlayerRecord* player) {
    Add(std::string(player->name) + "退出旁观");
}

void CTestChatView::OnPlayerChat(void* chatBody) {
    ChatBody chat;
    // No length comes with the body, so the caller must supply at least CHAT_BODY_SIZE readable
    // bytes.
    DecodeChatBody(CWireReader(chatBody, CHAT_BODY_SIZE), &chat);
    Add(App()->GetUserDisplayName(chat.header.userId).str() + "说: " + chat.text);
}

void CTestChatView::OnPlayerCall(void* callBody) {
    CallBody call;
    DecodeCallBody(CWireReader(callBody, CALL_BODY_SIZE), &call);
    Add(App()->GetUserDisplayName(call.header.userId).str() + "呼叫 " +
        App()->GetUserDisplayName(call.targetUserId).str());
}

void CTestChatView::OnPlayerEnterTable(PlayerRecord* player) {
    Add(std::string(player->name) + "进入");
}

void CTestChatView::OnPlayerLeaveTable(PlayerRecord* player) {
    Add(std::string(player->name) + "离开");
}

void CTestChatView::OnRandomTable() {
    Add("随机分配");
}

LRESULT CTestChatView::OnGameEntered(WPARAM wParam, LPARAM lParam) {
    ++entered;
    CString welcome;
    welcome.Format(" 欢迎来到%s 您的位置：%s 第%d桌", App()->GetRoomName().GetString(),
                   App()->GetLocationName().GetString(), App()->GetTableNo() + 1);
    Add(welcome.str());
    return CGameChatView::OnGameEntered(wParam, lParam);
}

LRESULT CTestChatView::OnAppendChat(WPARAM wParam, LPARAM) {
    // wParam carries a pointer to zero-terminated text, which must stay valid until this handler
    // has copied it.
    if (wParam) Add(reinterpret_cast<const char*>(wParam));
    return 0;
}

void CTestChatView::OnDraw(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(255, 255, 255));
    const std::size_t shown = static_cast<std::size_t>(r.Height() / 18);
    // Shows the newest lines. A pane 100 pixels high fits 100 / 18 = 5, so of 8 lines the last 5
    // are drawn; with only 3 lines, the minimum keeps the start from falling before begin().
    std::vector<std::string> tail(lines.end() - std::min(lines.size(), shown), lines.end());
    DrawLines(dc, tail, 6, 4, RGB(0, 0, 128));
}

// --- Frame ---

IMPLEMENT_DYNCREATE(CTestFrame, CGameFrameWnd)
BEGIN_MESSAGE_MAP(CTestFrame, CGameFrameWnd)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_MESSAGE(WM_GAME_PLAYER_DETAILS, OnPlayerDetails)
END_MESSAGE_MAP()

CTestFrame::CTestFrame() = default;

BOOL CTestFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    if (!m_split.CreateStatic(this, 1, 2)) return FALSE;
    // Multiplying before dividing keeps the precision: a 1920 pixel screen gives 13440 / 9 - 10 =
    // 1483 for the table pane.
    if (!m_split.CreateView(0, 0, RUNTIME_CLASS(CTestTableView), CSize(7 * width / 9 - 10, 0),
                            context))
        return FALSE;
    // The inner splitter must be a child of the outer one and carry the id of cell (0, 1), because
    // that is how the outer splitter finds its right pane.
    if (!m_side.CreateStatic(&m_split, 2, 1, WS_CHILD | WS_VISIBLE, m_split.IdFromRowCol(0, 1)))
        return FALSE;
    return m_side.CreateView(0, 0, RUNTIME_CLASS(CTestPlayerView), CSize(0, 200), context) &&
           m_side.CreateView(1, 0, RUNTIME_CLASS(CTestChatView), CSize(0, 0), context);
}

CGameTableView* CTestFrame::GetTableView() {
    // Before OnCreateClient has run the splitter has no window and GetPane may not be called, so
    // callers must expect null.
    return m_split.GetSafeHwnd() ? dynamic_cast<CGameTableView*>(m_split.GetPane(0, 0)) : nullptr;
}

CGamePlayerView* CTestFrame::GetPlayerView() {
    return m_side.GetSafeHwnd() ? dynamic_cast<CGamePlayerView*>(m_side.GetPane(0, 0)) : nullptr;
}

CGameChatView* CTestFrame::GetChatView() {
    return m_side.GetSafeHwnd() ? dynamic_cast<CGameChatView*>(m_side.GetPane(1, 0)) : nullptr;
}

void CTestFrame::OnHallData13(void*, int length) {
    hall13.push_back(length);
}

LRESULT CTestFrame::OnGameEntered(WPARAM, LPARAM) {
    ++entered;
    // SendMessage returns only after the view has handled the message, so the order is fixed:
    // chat, players, table.
    if (CGameChatView* chat = GetChatView()) chat->SendMessage(WM_GAME_TABLE_ENTERED);
    if (CGamePlayerView* players = GetPlayerView()) players->SendMessage(WM_GAME_TABLE_ENTERED);
    if (CGameTableView* table = GetTableView()) table->SendMessage(WM_GAME_TABLE_ENTERED);
    return 0;
}

LRESULT CTestFrame::OnPlayerDetails(WPARAM wParam, LPARAM) {
    if (wParam) detailsShown.push_back(reinterpret_cast<PlayerRecord*>(wParam)->userId);
    return 0;
}

// --- Application ---

CTestGameApp::CTestGameApp() : CGameApp("Tavo", 21299, 3, 0) {}

CTestGameApp::~CTestGameApp() = default;

void CTestGameApp::SetCommandLine(const std::string& line) {
    // As the program gets it: the argument, quoted as this system rebuilds command lines.
    m_commandLine = tavo::win::QuoteCommandLineArgument(line);
    // Points into m_commandLine, so that string must not change or go away while the framework
    // reads the command line.
    m_lpCmdLine = m_commandLine.data();
}

void CTestGameApp::PlaySound(int soundId, int) {
    sounds.push_back(soundId);
}

BOOL CTestGameApp::InitInstance() {
    if (!CGameApp::InitInstance()) return FALSE;
    return CreateMainWindow();
}

int CTestGameApp::ExitInstance() {
    return CGameApp::ExitInstance();
}

BOOL CTestGameApp::CreateMainWindow() {
    // The application owns the template and deletes it. CGameView is only named here; the visible
    // panes come from CTestFrame::OnCreateClient.
    AddDocTemplate(new CSingleDocTemplate(128, RUNTIME_CLASS(CGameDoc), RUNTIME_CLASS(CTestFrame),
                                          RUNTIME_CLASS(CGameView)));
    CCommandLineInfo info;
    // The info is not parsed from the program's own command line; FileNew makes the template
    // create the document and frame.
    info.m_nShellCommand = CCommandLineInfo::FileNew;
    m_nCmdShow = SW_SHOWMAXIMIZED;
    if (!ProcessShellCommand(info)) return FALSE;
    // Has to follow ProcessShellCommand, which sets m_pMainWnd.
    AttachGameWindow(m_pMainWnd->GetSafeHwnd());
    // Going topmost and straight back raises the window above the ordinary ones without leaving it
    // pinned there.
    m_pMainWnd->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_pMainWnd->SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    m_pMainWnd->UpdateWindow();
    m_pMainWnd->SetForegroundWindow();
    // Set last, because creating the document gives the frame a title of MFC's own.
    m_pMainWnd->SetWindowText(GetTitle());
    return TRUE;
}
