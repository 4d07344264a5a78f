/*
 * Builds a complete game client window for the panel tests, with the table on the left and the
 * operation, advert, player and chat panes stacked on the right. The application creates the frame
 * through a document template, and the frame creates the panes in nested splitters. When the table
 * is entered, the frame passes the message on to its views and hands the advert panel its address.
 * Seat changes reach the advert panel through the table view and round results through the player
 * view, both finding it by way of the main frame. Counters, recorded answers and a chat hook let
 * tests observe what arrived.
 */
#include "tests/framework/panels/PanelGame.h"

#include <cstring>

#include "platform/skin/skin.h"

namespace {

CGameApp* App() {
    return CGameApp::Get();
}

// Looked up afresh on each call, because the frame and its panes can be missing while the client
// starts or closes. The result is null then, and also when the main frame is of another class, so
// callers must check it.
CAdvertBetView* AdvertView() {
    auto* frame = dynamic_cast<CPanelFrame*>(CGameApp::GetMainFrame());
    return frame ? frame->GetAdvertView() : nullptr;
}

}  // namespace

// --- Table view ---

IMPLEMENT_DYNCREATE(CPanelTableView, CGameTableView)
BEGIN_MESSAGE_MAP(CPanelTableView, CGameTableView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
END_MESSAGE_MAP()

CPanelTableView::CPanelTableView() : CGameTableView(IDD_TEST_TABLE) {
    m_crBackground = RGB(0, 80, 40);
}

// The table is redrawn even without an advert panel, since OnDraw shows the name on each chair.
void CPanelTableView::OnPlayerSitDown(PlayerRecord* player) {
    if (CAdvertBetView* advert = AdvertView()) advert->AddPlayerRow(player);
    Invalidate();
}

void CPanelTableView::OnPlayerStandUp(PlayerRecord* player) {
    if (CAdvertBetView* advert = AdvertView()) advert->RemovePlayerRow(player);
    Invalidate();
}

void CPanelTableView::OnPlayersReloaded() {
    if (CAdvertBetView* advert = AdvertView()) advert->ReloadPlayers();
    Invalidate();
}

LRESULT CPanelTableView::OnGameEntered(WPARAM, LPARAM) {
    ++entered;
    Invalidate();
    return 0;
}

void CPanelTableView::OnDraw(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    // The background is painted before the application is looked up, so the view is filled even
    // when there is none to draw from.
    DrawBackground(dc, &r);
    CGameApp* app = App();
    if (!app) return;
    // The table covers the middle three fifths each way: in a view 500 wide it runs from 100 to
    // 400.
    CRect table(r.Width() / 5, r.Height() / 5, r.Width() * 4 / 5, r.Height() * 4 / 5);
    dc->FillSolidRect(&table, RGB(20, 110, 60));
    dc->Draw3dRect(&table, RGB(120, 80, 40), RGB(70, 40, 20));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    CString title;
    // Table numbers count from 0 inside the program and from 1 on screen, so table 3 is shown as
    // 4.
    title.Format("%s  第%d桌", app->GetRoomName().GetString(), app->GetTableNo() + 1);
    dc->TextOut(12, 12, title);
    // The seats round the table, the own one at the bottom.
    const POINT seats[4] = {{r.Width() / 2 - 30, table.bottom + 12},
                            {table.right + 12, r.Height() / 2},
                            {r.Width() / 2 - 30, table.top - 28},
                            {12, r.Height() / 2}};
    for (int pos = 0; pos < 4; ++pos) {
        // Chairs are turned so that the own one comes first, at the bottom: from chair 2 the
        // positions show chairs 2, 3, 0 and 1.
        const int chair = (app->GetChair() + pos) % 4;
        const CString name = app->GetChairName(chair);
        dc->SetTextColor(name.IsEmpty() ? RGB(160, 160, 160) : RGB(255, 230, 120));
        dc->TextOut(seats[pos].x, seats[pos].y, name.IsEmpty() ? CString("(空)") : name);
    }
}

// --- Operation pane ---

IMPLEMENT_DYNCREATE(CPanelOperateView, CGameFormView)
BEGIN_MESSAGE_MAP(CPanelOperateView, CGameFormView)
ON_WM_SIZE()
END_MESSAGE_MAP()

CPanelOperateView::CPanelOperateView() : CGameFormView(IDD_PANEL_OPERATE) {}

void CPanelOperateView::OnInitialUpdate() {
    CGameFormView::OnInitialUpdate();
    const char* captions[3] = {"规则", "设置", "退出"};
    for (int i = 0; i < 3; ++i) {
        CSkinButton& b = buttons[i];
        // A button that already has a window is skipped, so a repeated initial update does not
        // create it twice.
        if (b.GetSafeHwnd()) continue;
        // The rectangle is only provisional; OnSize gives the button its real place. The ids run
        // from 3000 to 3002.
        b.Create(captions[i], WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 24), this, 3000 + i);
        b.SetColor(SKINBUTTON_BK_NORMAL, RGB(66, 116, 1));
        b.SetColor(SKINBUTTON_FG_NORMAL, RGB(255, 255, 255));
        b.SetColor(SKINBUTTON_BK_HOVER, RGB(120, 172, 84));
        b.SetColor(SKINBUTTON_FG_HOVER, RGB(255, 255, 200));
        b.SetFont(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
    }
}

void CPanelOperateView::OnSize(UINT type, int cx, int cy) {
    CGameFormView::OnSize(type, cx, cy);
    // The 16 pixels are the two margins and two gaps of 4 each. With cx 316 each button is 100
    // wide, they start at 4, 108 and 212, and the last ends at 312.
    const int w = (cx - 16) / 3;
    for (int i = 0; i < 3; ++i) {
        // Size messages can arrive while the view is being created, before OnInitialUpdate has
        // made the buttons.
        if (buttons[i].GetSafeHwnd()) buttons[i].MoveWindow(4 + i * (w + 4), (cy - 26) / 2, w, 26);
    }
}

void CPanelOperateView::OnDraw(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(41, 62, 8));
}

// --- Advert panel, player view, chat view ---

IMPLEMENT_DYNCREATE(CPanelAdvertView, CAdvertBetView)

IMPLEMENT_DYNCREATE(CPanelPlayerView, CGamePlayerView)
BEGIN_MESSAGE_MAP(CPanelPlayerView, CGamePlayerView)
ON_MESSAGE(WM_GAME_KANPAI_ANSWER, OnKanpaiAnswer)
END_MESSAGE_MAP()

CPanelPlayerView::CPanelPlayerView() : CGamePlayerView(IDD_TEST_PLAYERS) {}

// The advert panel and the base class get the same buffer, the panel first.
void CPanelPlayerView::UpdateScoresFromResult(void* result, int length) {
    if (CAdvertBetView* advert = AdvertView()) advert->AddRoundResult(result, length);
    CGamePlayerView::UpdateScoresFromResult(result, length);
}

LRESULT CPanelPlayerView::OnKanpaiAnswer(WPARAM wParam, LPARAM lParam) {
    const int asker = static_cast<int>(wParam);
    // Every answer is recorded in order of arrival, refusals included, while m_allowedLookers
    // holds only the current permissions.
    answers.emplace_back(asker, static_cast<int>(lParam));
    if (lParam) {
        m_allowedLookers.insert(asker);
    } else {
        m_allowedLookers.erase(asker);
    }
    return 0;
}

// Static, because the splitter creates the view from its runtime class and a test may want to
// listen before the view exists. It outlives each view, so whoever sets it must clear it before
// anything it captures goes away.
std::function<void(const char*)> CPanelChatView::onAppend;

IMPLEMENT_DYNCREATE(CPanelChatView, CGameChatView)
BEGIN_MESSAGE_MAP(CPanelChatView, CGameChatView)
ON_MESSAGE(WM_GAME_CHAT_APPEND, OnAppendChat)
END_MESSAGE_MAP()

CPanelChatView::CPanelChatView() : CGameChatView(IDD_PANEL_CHAT, IDC_PANEL_CHAT_LOG) {}

void CPanelChatView::OnInitialUpdate() {
    CGameChatView::OnInitialUpdate();
    SetFaceButtonIcon(IDI_PANEL_FACE_BUTTON);
}

LRESULT CPanelChatView::OnAppendChat(WPARAM wParam, LPARAM lParam) {
    // The hook sees the text before the base handler deals with it. A null text skips the hook but
    // still goes to the base class.
    if (wParam && onAppend) onAppend(reinterpret_cast<const char*>(wParam));
    return CGameChatView::OnAppendChat(wParam, lParam);
}

// Reads the whole log by selecting it, as the control hands out selected text, then puts the
// former selection back so that reading does not disturb it.
CString CPanelChatView::LogText() {
    CHARRANGE saved{};
    m_log.GetSel(saved);
    m_log.SetSel(0, -1);
    CString text = m_log.GetSelText();
    m_log.SetSel(saved);
    return text;
}

// --- Frame ---

IMPLEMENT_DYNCREATE(CPanelFrame, CGameFrameWnd)
BEGIN_MESSAGE_MAP(CPanelFrame, CGameFrameWnd)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_MESSAGE(WM_GAME_URL_OPENED, OnPageOpened)
END_MESSAGE_MAP()

CPanelFrame::CPanelFrame() = default;

BOOL CPanelFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    // The screen's width serves as the measure because the window is shown maximized: at 1800 the
    // table pane gets 1400 - 10 = 1390 pixels.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    if (!m_split.CreateStatic(this, 1, 2)) return FALSE;
    if (!m_split.CreateView(0, 0, RUNTIME_CLASS(CPanelTableView), CSize(7 * width / 9 - 10, 0),
                            context))
        return FALSE;
    // The inner splitter is itself a pane of the outer one, so it needs the outer one as parent
    // and the child id of cell (0, 1), by which a splitter finds its panes.
    if (!m_side.CreateStatic(&m_split, 4, 1, WS_CHILD | WS_VISIBLE, m_split.IdFromRowCol(0, 1)))
        return FALSE;
    if (!m_side.CreateView(0, 0, RUNTIME_CLASS(CPanelOperateView), CSize(0, PANEL_OPERATE_HEIGHT),
                           context) ||
        !m_side.CreateView(1, 0, RUNTIME_CLASS(CPanelAdvertView), CSize(0, PANEL_ADVERT_HEIGHT),
                           context) ||
        !m_side.CreateView(2, 0, RUNTIME_CLASS(CPanelPlayerView), CSize(0, PANEL_PLAYERS_HEIGHT),
                           context) ||
        !m_side.CreateView(3, 0, RUNTIME_CLASS(CPanelChatView), CSize(0, 0), context))
        return FALSE;
    LoadSplitterBitmaps();
    return TRUE;
}

void CPanelFrame::LoadSplitterBitmaps() {
    for (CSkinSplitterWnd* splitter : {&m_split, &m_side}) {
        splitter->SetStyle(SPLITTER_STYLE_BITMAP);
        splitter->SetBitmaps(zdskinGetBitmapRes("SplitterVerBK"),
                             zdskinGetBitmapRes("SplitterHorBK"));
        if (splitter->GetSafeHwnd()) splitter->Invalidate();
    }
}

// The four getters return null until their splitter has a window. Their row and column numbers
// must match the order in which OnCreateClient creates the panes.
CGameTableView* CPanelFrame::GetTableView() {
    return m_split.GetSafeHwnd() ? dynamic_cast<CGameTableView*>(m_split.GetPane(0, 0)) : nullptr;
}

CAdvertBetView* CPanelFrame::GetAdvertView() {
    return m_side.GetSafeHwnd() ? dynamic_cast<CAdvertBetView*>(m_side.GetPane(1, 0)) : nullptr;
}

CGamePlayerView* CPanelFrame::GetPlayerView() {
    return m_side.GetSafeHwnd() ? dynamic_cast<CGamePlayerView*>(m_side.GetPane(2, 0)) : nullptr;
}

CGameChatView* CPanelFrame::GetChatView() {
    return m_side.GetSafeHwnd() ? dynamic_cast<CGameChatView*>(m_side.GetPane(3, 0)) : nullptr;
}

LRESULT CPanelFrame::OnGameEntered(WPARAM, LPARAM) {
    ++entered;
    // SendMessage returns only after the view has handled the message, so chat, players and table
    // are done, in this order, before the advert panel gets its address.
    if (CGameChatView* chat = GetChatView()) chat->SendMessage(WM_GAME_TABLE_ENTERED);
    if (CGamePlayerView* players = GetPlayerView()) players->SendMessage(WM_GAME_TABLE_ENTERED);
    if (CGameTableView* table = GetTableView()) table->SendMessage(WM_GAME_TABLE_ENTERED);
    // The advert panel gets its address as a text of its own, which it frees.
    CAdvertBetView::PostTableEntered(GetAdvertView(), App()->GetAdvertUrl());
    return 0;
}

LRESULT CPanelFrame::OnPageOpened(WPARAM wParam, LPARAM lParam) {
    // Counted for the tests before the base class handles the opened page as usual.
    ++pagesOpened;
    return CGameFrameWnd::OnUrlOpened(wParam, lParam);
}

// --- Application ---

BOOL CPanelTestApp::InitInstance() {
    if (!CGameApp::InitInstance()) return FALSE;
    return CreateMainWindow();
}

BOOL CPanelTestApp::CreateMainWindow() {
    AddDocTemplate(new CSingleDocTemplate(128, RUNTIME_CLASS(CGameDoc), RUNTIME_CLASS(CPanelFrame),
                                          RUNTIME_CLASS(CGameView)));
    CCommandLineInfo info;
    // FileNew makes ProcessShellCommand create an empty document with its frame and views,
    // whatever the command line holds; m_pMainWnd is valid only after that succeeds.
    info.m_nShellCommand = CCommandLineInfo::FileNew;
    m_nCmdShow = SW_SHOWMAXIMIZED;
    if (!ProcessShellCommand(info)) return FALSE;
    AttachGameWindow(m_pMainWnd->GetSafeHwnd());
    m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    m_pMainWnd->UpdateWindow();
    m_pMainWnd->SetForegroundWindow();
    m_pMainWnd->SetWindowText(GetTitle());
    return TRUE;
}
