// The table outside the flow of a hand: emptied before and after a hand, rebuilt from the
// server's game record when the player re-enters a running hand or after a resynchronisation,
// and put back into the waiting state between hands (the start button, or the waiting text in
// rooms where the server seats the players). StartGame is the engine's hook when the table has
// been entered.
#include <cstring>

#include "mahjong/MJGameApp.h"
#include "mahjong/PlayTrace.h"
#include "mahjong/wire/MahjongWire.h"

namespace {

constexpr std::uint32_t kAllLevels = 0xFFFFFFFFu;

// Waiting text of the rooms where the server seats the players.
const char kWaitText[] = "请耐心等候系统分桌。。。";

}  // namespace

void CMJGame2::ClearTable() {
    // No animation of a pooled tile or of the flying tile may finish on the emptied table: its
    // entity may show another record by then.
    for (int i = 1; i < MJ_BINDINGS; ++i) {
        if (m_bindings[i].entity) StopApplies(m_bindings[i].entity->GetId(), kAllLevels, 1);
    }
    if (m_pFlyingTile) {
        StopApplies(m_pFlyingTile->GetId(), kAllLevels, 1);
        ShowObject(m_pFlyingTile, 0);
    }
    FlushDeletes();
    ReleaseAllBindings();
    ClearWall();
    SetWallInUse(1);
    ClearHands();
    InitDiscards();
    ClearThrownTiles();
    InitFlowers();
    ResetClock();
    // The input state went with the clock: no claim waits any more.
    m_bClaimPending = 0;
    ResetTable();
}

void CMJGame2::RebuildTable() {
    CMJGameApp* app = App();
    if (app && !app->IsLooker()) {
        if (auto* connection = dynamic_cast<CMJGameConnection*>(app->GetConnection()))
            connection->SendTableEvent(mjwire::TABLE_EVENT_PLAYER_BACK);
    }
    ClearTable();
    KillAutoMoveTimers();
    UpdateWall();
    RestoreDiscards();
    RestoreThrownTile();
    RestoreFlowers();
    RebuildMelds();
    LoadHandsFromGameData(1);
    PrepareOperations();
    ShowScores();
    SetPlaying();
    StartClock();
    SortHand(&m_hands[3][0], HasCaughtTile(3) ? 0 : 1, GetLastHandIndex(3));
    BindHandTiles(3);
    PlayTrace::Line("rebuilt");
}

void CMJGame2::ReturnToWaiting() {
    CMJGameApp* app = App();
    if (!app || !AfxGetMainWnd() || app->IsGameRunning() || m_bPlaying) return;
    if (CMJGameData* data = GetGameData()) data->SetStatus(0);
    ClearTable();
    if (CMJSeatPanel* seats = app->GetSeatPanel()) {
        seats->SetAllBanker(0);
        seats->SetAllStarted(0);
    }
    if (m_pInfoPlane) ShowObject(m_pInfoPlane, 0);
    if (m_pClockFace) ShowObject(m_pClockFace, 0);
    RebindTiles(TILE_KIND_ALL);
    if (!app->IsLooker()) {
        ShowBarButtons(0);
        if (m_pStartButton) BT_Show(m_pStartButton, 1);
        // An auto-played player starts the next hand without a click.
        if (m_pAutoPlayBanner && m_pAutoPlayBanner->IsVisible()) OnStart();
    }
    PlayTrace::Line("waiting");
    PlayTrace::Snapshot(dynamic_cast<CMJGameEx*>(this));
}

// The start button unless the server seats the players (a room option), or the program was
// started again by itself.
static void ShowStartOrWait(CMJGame2* game, bool waitText) {
    CMJGameApp* app = CMJGame::App();
    if (!app || app->IsLooker()) return;
    if (app->IsLeaveRequestDisabled() && !app->IsRelaunched()) {
        if (waitText) game->ShowWaitText();
        return;
    }
    if (game->m_pStartButton) game->BT_Show(game->m_pStartButton, 1);
}

// The music and every record shown again: the end of each way into the table.
static void FinishEntry(CMJGame2* game) {
    game->RebindTiles(TILE_KIND_ALL);
    if (game->m_bMusic) game->ToggleMusic();
    PlayTrace::Snapshot(dynamic_cast<CMJGameEx*>(game));
}

// A running hand rebuilt from the stored record; the seat panel shows it.
static bool RebuildRunningHand(CMJGame2* game) {
    CMJGameApp* app = CMJGame::App();
    CMJGameData* data = game->GetGameData();
    if (!app || !data || !data->IsHandRunning()) return false;
    game->RebuildTable();
    app->GetSeatPanel()->Reset();
    return true;
}

void CMJGame2::StartGame() {
    Log("游戏开始!...");
    CMJGameApp* app = App();
    if (!app) return;
    app->GetSeatPanel()->RefreshSeats();
    bool rebuilt = false;
    if (app->IsGameResumed() || app->IsLooker()) rebuilt = RebuildRunningHand(this);
    if (!rebuilt) ShowStartOrWait(this, true);
    if (app->IsLooker() && m_pKanpaiButton) BT_Show(m_pKanpaiButton, 1);
    FinishEntry(this);
}

void CMJGame2::ShowStartButtonIfAllowed() {
    ShowStartOrWait(this, false);
    FinishEntry(this);
}

void CMJGame2::EnterRunningGame() {
    RebuildRunningHand(this);
    CMJGameApp* app = App();
    if (app && app->IsLooker() && m_pKanpaiButton) BT_Show(m_pKanpaiButton, 1);
    FinishEntry(this);
}

void CMJGame2::ShowWaitText() {
    const int width = static_cast<int>(std::strlen(kWaitText)) * 15;
    PlaneEntity* plane = CreatePlaneNoName(4, -10000, -10000, width, 30, 0xFF00FF);
    if (!plane) return;
    plane->SetTextRenderer(GetTextRenderer(), 1);
    plane->SetColor(0xFFFFFF);
    plane->SetFont(30, 400, "宋体");
    plane->DrawText(0, 0, kWaitText);
    ShowObject(plane, 1);
    MoveObject(plane, EngineSystem::GetViewWidth() / 2, EngineSystem::GetViewHeight() * 3 / 4);
    plane->Refresh();
    // The next ClearTable removes it.
    DeleteLater(plane->GetId());
}
