#include "mahjong/MJGameTableView.h"

#include <cstring>

#include "mahjong/GameDialogs.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/MJGameFrameWnd.h"
#include "net/FileLog.h"

namespace {

CMJGameApp* App() {
    return CMJGameApp::Get();
}

// The main frame's advert and score-board pane, or null.
CAdvertBetView* AdvertView() {
    auto* frame = dynamic_cast<CMJGameFrameWnd*>(CGameApp::GetMainFrame());
    return frame && frame->GetSafeHwnd() ? dynamic_cast<CAdvertBetView*>(frame->GetAdvertView())
                                         : nullptr;
}

// Writes who sits at a seat (the player's user id and name, or none) and redraws that seat.
void ShowSeatName(CMJSeatPanel* seats, const PlayerRecord* player, bool seated) {
    if (!seats || !player) return;
    const int position = seats->PositionFromChair(player->chair);
    SeatRecord* seat = seats->Seat(position);
    if (!seat) return;
    seat->userId = seated ? player->userId : 0;
    std::memset(seat->name, 0, sizeof seat->name);
    if (seated) std::memcpy(seat->name, player->name, sizeof seat->name - 1);
    seats->RedrawSeat(position);
}

// The table clock: IDT_TABLE_CLOCK, one tick a second.
void StartClockTimer(CWnd* view, UINT_PTR& timer) {
    if (timer) view->KillTimer(timer);
    timer = view->SetTimer(IDT_TABLE_CLOCK, 1000, nullptr);
}

// Only while it runs: killed and started again with the same id.
void RestartClockTimer(CWnd* view, UINT_PTR& timer) {
    if (!timer) return;
    const UINT_PTR id = timer;
    view->KillTimer(id);
    timer = view->SetTimer(id, 1000, nullptr);
}

}  // namespace

// ---- CMJGameTableView2: the engine table ----

IMPLEMENT_DYNCREATE(CMJGameTableView2, CZRGameTableView)

// Every message goes to the engine host's handlers (the mouse wheel, the middle button and the
// double-click as well); a new size moves the result dialog with the table too.
BEGIN_MESSAGE_MAP(CMJGameTableView2, CZRGameTableView)
ON_WM_SIZE()
END_MESSAGE_MAP()

CMJGameTableView2::CMJGameTableView2() {
    SetScreenOnInitialUpdate(1);
}

CMJGameTableView2::~CMJGameTableView2() = default;

void CMJGameTableView2::StartGameTimer() {
    StartClockTimer(this, m_nGameTimer);
}

void CMJGameTableView2::RestartGameTimer() {
    RestartClockTimer(this, m_nGameTimer);
}

void CMJGameTableView2::OnPlayerSitDown(PlayerRecord* player) {
    ShowSeatName(GetSeatPanel(), player, true);
    if (CAdvertBetView* advert = AdvertView()) advert->AddPlayerRow(player);
}

void CMJGameTableView2::OnPlayerStandUp(PlayerRecord* player) {
    ShowSeatName(GetSeatPanel(), player, false);
    if (CAdvertBetView* advert = AdvertView()) advert->RemovePlayerRow(player);
}

void CMJGameTableView2::OnPlayersReloaded() {
    if (CMJSeatPanel* seats = GetSeatPanel()) seats->RefreshSeats();
    if (CAdvertBetView* advert = AdvertView()) advert->ReloadPlayers();
}

void CMJGameTableView2::OnGameEnd() {
    StopGameTimer();
}

void CMJGameTableView2::OnDraw(CDC* dc) {
    CZRGameTableView::OnDraw(dc);
    if (m_bTableDrawn || !IsStarted()) return;
    CMJGameEx* game = GetGame();
    if (!game || !game->IsScreenReady()) return;
    m_bTableDrawn = true;
    FileLogPrintf("table drawn");
    // Now the advert page: its browser is made after the table is on the screen.
    if (CWnd* frame = GetParentFrame()) frame->PostMessage(WM_MJ_SHOW_ADVERT);
}

void CMJGameTableView2::OnSize(UINT type, int cx, int cy) {
    CZRGameTableView::OnSize(type, cx, cy);
    KeepResultDialogOnTable();
}

void CMJGameTableView2::KeepResultDialogOnTable() {
    CMJGameEx* game = GetGame();
    if (game && game->m_pResultDlg) game->m_pResultDlg->FollowTable();
}

void CMJGameTableView2::PaintBackground(CDC* dc, const RECT* r) {
    DrawBackground(dc, r);
}

void CMJGameTableView2::ReturnToWaiting() {
    if (CMJGameEx* game = GetGame()) game->ReturnToWaiting();
}

CMJGameEx* CMJGameTableView2::GetGame() {
    CMJGameApp* app = App();
    return app ? app->GetGame() : nullptr;
}

CMJSeatPanel* CMJGameTableView2::GetSeatPanel() {
    CMJGameApp* app = App();
    return app ? app->GetSeatPanel() : nullptr;
}

void CMJGameTableView2::OnSkinChanged() {
    if (CMJGameEx* game = GetGame()) game->ReloadSkin();
    if (CMJSeatPanel* seats = GetSeatPanel()) seats->LoadBankerBitmap();
}

// ---- CMJGameTableView: the GDI table of view mode 1, never made by this game ----

IMPLEMENT_DYNCREATE(CMJGameTableView, CGameTableView)

BEGIN_MESSAGE_MAP(CMJGameTableView, CGameTableView)
END_MESSAGE_MAP()

CMJGameTableView::CMJGameTableView() : CGameTableView(IDD_ZR_GAME_TABLE) {}
CMJGameTableView::~CMJGameTableView() = default;

void CMJGameTableView::StartGameTimer() {
    StartClockTimer(this, m_nGameTimer);
}

void CMJGameTableView::RestartGameTimer() {
    RestartClockTimer(this, m_nGameTimer);
}

void CMJGameTableView::OnPlayerSitDown(PlayerRecord* player) {
    ShowSeatName(GetSeatPanel(), player, true);
    if (CAdvertBetView* advert = AdvertView()) advert->AddPlayerRow(player);
}

void CMJGameTableView::OnPlayerStandUp(PlayerRecord* player) {
    ShowSeatName(GetSeatPanel(), player, false);
    if (CAdvertBetView* advert = AdvertView()) advert->RemovePlayerRow(player);
}

void CMJGameTableView::OnPlayersReloaded() {
    if (CMJSeatPanel* seats = GetSeatPanel()) seats->RefreshSeats();
}

void CMJGameTableView::OnGameEnd() {
    StopGameTimer();
}

void CMJGameTableView::PaintBackground(CDC* dc, const RECT* r) {
    DrawBackground(dc, r);
}

CMJGame* CMJGameTableView::GetGame() {
    CMJGameApp* app = App();
    return app ? app->GetGame() : nullptr;
}

CMJSeatPanel* CMJGameTableView::GetSeatPanel() {
    CMJGameApp* app = App();
    return app ? app->GetSeatPanel() : nullptr;
}

// The GDI table's drawing, buttons and fonts are not built: this game shows the engine table.
void CMJGameTableView::ReturnToWaiting() {}
void CMJGameTableView::DrawTable(CDC* /*memDC*/) {}
void CMJGameTableView::LayoutButtons(int /*cx*/, int /*cy*/) {}
void CMJGameTableView::EnableOperationButton(CSkinButton* /*button*/, BOOL /*enable*/) {}
void CMJGameTableView::ReleaseGameObjects() {}
void CMJGameTableView::CreateFonts() {}
void CMJGameTableView::OnSkinChanged() {}
