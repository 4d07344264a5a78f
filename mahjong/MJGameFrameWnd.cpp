/*
 * Builds the main window's nested splitters, keeps their rows and columns sized, and gives the
 * rest of the program its panes by role. Both frame classes choose view classes and sizes in
 * OnCreateClient and hand them to CreatePanes, which ends by loading the skin. Later size changes
 * run through CGameFrameEx::RecalcLayout and FitSideRows, style changes through ColourPanes. The
 * pane getters answer null until their splitter has a window, so messages that arrive early find
 * nothing to do. Closing the window passes through ConfirmQuit, which puts the leave request
 * before the framework's own question.
 */
#include "mahjong/MJGameFrameWnd.h"

#include <algorithm>

#include "framework/ClientUtil.h"
#include "mahjong/LeaveVote.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/MJOperateView.h"
#include "mahjong/SidePanels.h"
#include "net/FileLog.h"
#include "platform/skin/skin.h"
#include "platform/ui/uithread.h"

namespace {

CMJGameApp* App() {
    return CMJGameApp::Get();
}

}  // namespace

// ---- CMJGameFrameWnd ----

IMPLEMENT_DYNCREATE(CMJGameFrameWnd, CGameFrameWnd)

BEGIN_MESSAGE_MAP(CMJGameFrameWnd, CGameFrameWnd)
ON_WM_CREATE()
ON_WM_MOVE()
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_MESSAGE(WM_GAME_PLAYER_DETAILS, OnPlayerDetails)
ON_MESSAGE(WM_MJ_SHOW_ADVERT, OnShowAdvert)
END_MESSAGE_MAP()

CMJGameFrameWnd::CMJGameFrameWnd() = default;
CMJGameFrameWnd::~CMJGameFrameWnd() {
    for (HBITMAP& picture : m_splitterPictures) {
        if (picture) DeleteObject(picture);
        picture = nullptr;
    }
}

// Returning -1 makes Windows give up creating the frame, so a missing dialog bar stops the start.
int CMJGameFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CGameFrameWnd::OnCreate(cs) == -1) return -1;
    if (!m_dialogBar.Create(this, IDD_MJ_DIALOG_BAR, MJ_DIALOG_BAR_STYLE, IDD_MJ_DIALOG_BAR)) {
        FileLogPrintf("the dialog bar %u cannot be made", IDD_MJ_DIALOG_BAR);
        return -1;
    }
    return 0;
}

// The order matters: the outer splitter must exist before the side splitter can be its child, and
// the skin comes last because it reaches the finished panes through the getters. A FALSE from here
// goes back through OnCreateClient; a failing chat view alone has a substitute.
BOOL CMJGameFrameWnd::CreatePanes(CCreateContext* context, CRuntimeClass* tableView, int tableWidth,
                                  CRuntimeClass* advertView, int advertHeight,
                                  CRuntimeClass* playerView, CRuntimeClass* chatView) {
    CMJGameApp* app = App();
    CMJGameData* data = GetGameData();
    if (!app || !data) return FALSE;
    if (!m_outer.CreateStatic(this, 1, 2)) return FALSE;
    m_outer.SetColumnLeast(0, SASH_TABLE_LEAST_WIDTH);
    m_outer.SetColumnLeast(1, SASH_SIDE_LEAST_WIDTH);
    if (!m_outer.CreateView(0, 0, tableView, CSize(tableWidth, 0), context)) return FALSE;
    CMJGameEx* game = app->GetGame();
    // The engine table gets its game before the other panes are made. With no game yet this step
    // is skipped and the view is still kept; a table class that is not a CZRGameTableView fails
    // the creation.
    if (game && game->GetViewMode() != 1) {
        auto* view = dynamic_cast<CZRGameTableView*>(m_outer.GetPane(0, 0));
        if (!view || !view->SetGame(game)) return FALSE;
    }
    // The side splitter takes the child id of row 0, column 1, which is how the outer splitter
    // finds it as its right pane.
    if (!m_side.CreateStatic(&m_outer, 4, 1, WS_CHILD | WS_VISIBLE, m_outer.IdFromRowCol(0, 1)))
        return FALSE;
    if (!m_side.CreateView(0, 0, RUNTIME_CLASS(CMJOperateView),
                           CSize(0, data->GetOperateViewHeight()), context) ||
        !m_side.CreateView(1, 0, advertView, CSize(0, advertHeight), context) ||
        !m_side.CreateView(2, 0, playerView, CSize(0, data->GetPlayerViewHeight()), context))
        return FALSE;
    if (!m_side.CreateView(3, 0, chatView, CSize(0, 0), context)) {
        FileLogPrintf("the chat view cannot be made; an empty pane takes its place");
        if (!m_side.CreateView(3, 0, RUNTIME_CLASS(CMJChatView2), CSize(0, 0), context))
            return FALSE;
        // Set once the substitute pane exists; GetChatView asks the application for this flag and
        // then answers null, so no caller takes the empty pane for a chat.
        app->SetNoChatView(1);
    }
    // These are the wished heights, not the current ones. FitSideRows starts from them at every
    // call, so an advert pane squeezed by a low window gets its height back when the window grows.
    m_sideRowHeights[0] = data->GetOperateViewHeight();
    m_sideRowHeights[1] = advertHeight;
    m_sideRowHeights[2] = data->GetPlayerViewHeight();
    LoadSplitterBitmaps();
    return TRUE;
}

void CMJGameFrameWnd::FitSideRows() {
    // A layout can come before the side splitter and its four rows exist.
    if (!m_side.GetSafeHwnd() || m_side.GetRowCount() != 4) return;
    CRect inside;
    m_side.GetInsideRect(inside);
    int rows[3] = {m_sideRowHeights[0], m_sideRowHeights[1], m_sideRowHeights[2]};
    // With rows of 100, 175 and 150, gaps of 4 and 480 pixels inside, lack is 425 + 12 + 120 - 480
    // = 77 and the advert row drops to 98. At 700 inside, lack is negative and counts as 0. At 300
    // it is 257, the advert row ends at 0 and the chat gets less than its least height. The advert
    // height must not be negative, since std::clamp needs its lower bound not above the upper.
    const int lack = rows[0] + rows[1] + rows[2] + 3 * m_side.RowGap() + CHAT_PANE_LEAST_HEIGHT -
                     inside.Height();
    rows[1] -= std::clamp(lack, 0, rows[1]);
    for (int r = 0; r < 3; ++r)
        m_side.SetRowInfo(r, rows[r], 0);
    m_side.RecalcLayout();
}

BOOL CMJGameFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    CMJGameApp* app = App();
    CMJGameData* data = GetGameData();
    if (!app || !data) return FALSE;
    CMJGameEx* game = app->GetGame();
    // Without a game the engine table is chosen, matching CreatePanes, which then skips SetGame.
    CRuntimeClass* table = game && game->GetViewMode() == 1 ? RUNTIME_CLASS(CMJGameTableView)
                                                            : RUNTIME_CLASS(CMJGameTableView2);
    return CreatePanes(context, table, data->GetTableViewWidth(), RUNTIME_CLASS(CAdvertBetView),
                       data->GetAdvertViewHeight(), RUNTIME_CLASS(CMJGamePlayerView),
                       RUNTIME_CLASS(CMJGameChatView));
}

CWnd* CMJGameFrameWnd::GetDialogBar() {
    return m_dialogBar.GetSafeHwnd() ? &m_dialogBar : nullptr;
}

CGameTableView* CMJGameFrameWnd::GetTableView() {
    return m_outer.GetSafeHwnd() ? dynamic_cast<CGameTableView*>(m_outer.GetPane(0, 0)) : nullptr;
}

CGameChatView* CMJGameFrameWnd::GetChatView() {
    CMJGameApp* app = App();
    if ((app && app->IsNoChatView()) || !m_side.GetSafeHwnd()) return nullptr;
    return dynamic_cast<CGameChatView*>(m_side.GetPane(3, 0));
}

CGamePlayerView* CMJGameFrameWnd::GetPlayerView() {
    return m_side.GetSafeHwnd() ? dynamic_cast<CGamePlayerView*>(m_side.GetPane(2, 0)) : nullptr;
}

CWnd* CMJGameFrameWnd::GetAdvertView() {
    return m_side.GetSafeHwnd() ? m_side.GetPane(1, 0) : nullptr;
}

// Goes through the virtual GetAdvertView, so a class that overrides that one changes both.
CWnd* CMJGameFrameWnd::GetAdvertView2() {
    return GetAdvertView();
}

CMJOperateView* CMJGameFrameWnd::GetOperateView() {
    return m_side.GetSafeHwnd() ? dynamic_cast<CMJOperateView*>(m_side.GetPane(0, 0)) : nullptr;
}

CMJGameData* CMJGameFrameWnd::GetGameData() {
    CMJGameApp* app = App();
    return app ? app->GetGameData() : nullptr;
}

void CMJGameFrameWnd::ColourPanes() {
    // The skin's pictures are green or red as the skin is; the table style decides.
    const COLORREF bar = GetSidePaneColors().splitterBar;
    // The old handles are kept until both splitters have the new pictures; deleting them first
    // would leave a splitter holding a dead bitmap.
    const HBITMAP old[2] = {m_splitterPictures[0], m_splitterPictures[1]};
    m_splitterPictures[0] = StylePicture(zdskinGetBitmapRes("SplitterVerBK"), bar);
    m_splitterPictures[1] = StylePicture(zdskinGetBitmapRes("SplitterHorBK"), bar);
    for (CSkinSplitterWnd* splitter : {&m_outer, &m_side}) {
        splitter->SetStyle(SPLITTER_STYLE_BITMAP);
        splitter->SetBitmaps(m_splitterPictures[0], m_splitterPictures[1]);
        if (splitter->GetSafeHwnd()) splitter->Invalidate();
    }
    for (HBITMAP picture : old) {
        if (picture) DeleteObject(picture);
    }
    if (CMJOperateView* operate = GetOperateView()) operate->LoadBackground();
}

void CMJGameFrameWnd::LoadSplitterBitmaps() {
    ColourPanes();
    CMJGameApp* app = App();
    CGameTableView* table = GetTableView();
    if (app && app->GetViewMode() == 1) {
        if (auto* view = dynamic_cast<CMJGameTableView*>(table)) view->OnSkinChanged();
    } else if (auto* view = dynamic_cast<CMJGameTableView2*>(table)) {
        view->OnSkinChanged();
    }
}

// A GDI table, or no table yet, fails the cast and the move is ignored.
void CMJGameFrameWnd::OnMove(int x, int y) {
    CGameFrameWnd::OnMove(x, y);
    if (auto* view = dynamic_cast<CMJGameTableView2*>(GetTableView()))
        view->KeepResultDialogOnTable();
}

LRESULT CMJGameFrameWnd::OnGameEntered(WPARAM, LPARAM) {
    // SendMessage returns after the pane has handled the message, so chat, player list and table
    // are done in this order before the advert view is told.
    if (CGameChatView* chat = GetChatView()) chat->SendMessage(WM_GAME_TABLE_ENTERED, 0, 0);
    if (CGamePlayerView* players = GetPlayerView())
        players->SendMessage(WM_GAME_TABLE_ENTERED, 0, 0);
    if (CGameTableView* table = GetTableView()) table->SendMessage(WM_GAME_TABLE_ENTERED, 0, 0);
    // The advert view sets up its list now; its page is asked for once the table has been drawn
    // (ShowAdvert): making the browser loads the browser engine, which would hold the table
    // back.
    if (auto* advert = dynamic_cast<CAdvertBetView*>(GetAdvertView()))
        CAdvertBetView::PostTableEntered(advert, nullptr);
    return 0;
}

LRESULT CMJGameFrameWnd::OnShowAdvert(WPARAM, LPARAM) {
    auto* advert = dynamic_cast<CAdvertBetView*>(GetAdvertView());
    CMJGameApp* app = App();
    if (advert && app && advert->GetBrowser().GetSafeHwnd())
        advert->GetBrowser().Navigate(app->GetAdvertUrl(), 0, nullptr, nullptr, nullptr, 0);
    return 0;
}

LRESULT CMJGameFrameWnd::OnPlayerDetails(WPARAM wParam, LPARAM) {
    // The message carries a bare pointer, so the record must still exist when the message is
    // handled.
    if (CMJGameApp* app = App()) app->ShowPlayerDetails(reinterpret_cast<PlayerRecord*>(wParam));
    return 0;
}

// ---- CGameFrameEx ----

IMPLEMENT_DYNCREATE(CGameFrameEx, CMJGameFrameWnd)

BEGIN_MESSAGE_MAP(CGameFrameEx, CMJGameFrameWnd)
ON_WM_CREATE()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CGameFrameEx::CGameFrameEx() = default;
CGameFrameEx::~CGameFrameEx() = default;

int CGameFrameEx::OnCreate(LPCREATESTRUCT cs) {
    return CMJGameFrameWnd::OnCreate(cs);
}

void CGameFrameEx::OnGetMinMaxInfo(MINMAXINFO* info) {
    // The other fields keep the values Windows filled in.
    info->ptMinTrackSize = POINT{MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT};
}

BOOL CGameFrameEx::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    CMJGameApp* app = App();
    if (!app) return FALSE;
    CMJGameEx* game = app->GetGame();
    const bool gdi = game && game->GetViewMode() == 1;
    CMJGameData* data = GetGameData();
    // A first width taken from the screen: 1920 gives 26880 / 18 = 1493, less 10, so 1483.
    // RecalcLayout replaces it from the client area. The 0 for missing data is never used, as
    // CreatePanes then fails.
    const int width =
        gdi ? (data ? data->GetTableViewWidth() : 0) : 14 * GetSystemMetrics(SM_CXSCREEN) / 18 - 10;
    return CreatePanes(context,
                       gdi ? RUNTIME_CLASS(CMJGameTableView) : RUNTIME_CLASS(CMJGameTableView2),
                       width, RUNTIME_CLASS(CAdvertBetViewEx), 175,
                       RUNTIME_CLASS(CGamePlayerViewEx), RUNTIME_CLASS(CChatView));
}

// For cx 1280 the share is 985 and stands. For 1024 it is 786, raised to 788. For 640 the 788 is
// cut to 640 - 188 = 452, so the side panes win over the table's least width. Below 188 the result
// is 0.
int CGameFrameEx::TableColumnWidth(int cx) {
    // At least the own hand's width of large tiles (the 1024 x 768 screen's table) while the
    // side panes keep their least width.
    return std::max(0, std::min(std::max(14 * cx / 18 - 10, TABLE_COLUMN_MIN_WIDTH),
                                cx - SIDE_PANES_MIN_WIDTH));
}

void CGameFrameEx::RecalcLayout(BOOL notify) {
    CMJGameApp* app = App();
    CMJGameEx* game = app ? app->GetGame() : nullptr;
    if (m_outer.GetSafeHwnd() && game && game->GetViewMode() != 1) {
        CRect client;
        GetClientRect(&client);
        // A minimized window has no client width, and the column keeps its last one. Otherwise the
        // width is set anew at each layout, so a dragged bar holds until the next one.
        if (client.Width() > 0) m_outer.SetColumnInfo(0, TableColumnWidth(client.Width()), 0);
    }
    CMJGameFrameWnd::RecalcLayout(notify);
    // Must follow the base layout, which gives the side column the height measured here.
    FitSideRows();
}

BOOL CGameFrameEx::ConfirmQuit() {
    CMJGameApp* app = App();
    const int chair = app ? app->GetChair() : -1;
    // The chair is checked to be 0 to 3 before it indexes the request counts; a chair with two or
    // more requests goes straight to the framework's question.
    if (app && !app->IsLeaveRequestDisabled() && chair >= 0 && chair < 4 &&
        g_anExitRequests[chair] < 2) {
        PlaySoundResource(29015);
        CExitRequestDlg dialog(this);
        const INT_PTR result = dialog.DoModal();
        // Noted before the result is looked at, so the reason is kept however the dialog ended.
        if (dialog.WasLeaveRequested())
            m_pszPlayerStaysBecause = "the player asked the others to let them leave";
        // IDOK lets the close go on and any other answer keeps the window; -1 means no answer was
        // given.
        if (result != -1) return result == IDOK;
        // Its loop ended unanswered: the main window went under it, or the close's state ended
        // it (a close that cannot be refused came, the program quits, the hand it asked about
        // ended). The close decides from there (CGameFrameWnd::CloseGoesOn).
        if (!m_hWnd || tavo::ui::GetCloseState() != tavo::ui::CloseState::kAsking ||
            tavo::ui::CloseQuestionsWithdrawnBecause())
            return FALSE;
        // A request dialog that cannot be made leaves the framework's question.
        FileLogPrintf("the leave-request dialog cannot be made");
    }
    return CGameFrameWnd::ConfirmQuit();
}
