// The player's side of a hand: the five operation buttons and the bars they sit in, the moves
// that the buttons and the own tiles send (each claim announced, then carried out by a
// do-request that the server answers GRC_OK, GRC_PENDING or with a refusal), the own catch and
// flower replacement, and the time-out action that plays for the player when the turn clock
// runs out.
#include <algorithm>
#include <cstring>

#include "engine/core/ButtonFrame.h"
#include "engine/core/Screen.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/PlayTrace.h"
#include "mahjong/wire/MahjongWire.h"
#include "net/FileLog.h"
#include "rules/TileCodes.h"

namespace {

// The start button's least distance from the view's bottom: 762 - 6 * 762 / 7.
constexpr int kStartButtonFromBottom = 109;
// The claim bar's least gap to the own wind disc below it or the own thrown tile beside it.
constexpr int kOpBarGap = 6;
// The large table's claim bar below the own discards (the row between them and the own hand is
// 54 pixels high at the least view).
constexpr int kOpBarBelowDiscards = 2;
constexpr int kCellCancel = 200;
constexpr int kOwnCells[6] = {0, 0, 40, 80, 120, 160};
// The z order of the flying tile over the own hand during a throw.
constexpr int kThrowFlightZ = 1800;

int TurnSeconds(CMJGame* game) {
    CMJGameData* data = game->GetGameData();
    return data ? data->GetTurnSeconds() : 0;
}

int ClaimSeconds(CMJGame* game) {
    CMJGameData* data = game->GetGameData();
    return data ? data->GetClaimSeconds() : 0;
}

// A 32-entry tile list with the given ids first (-1 elsewhere).
void TileList(int* list, const int* ids, int n) {
    for (int i = 0; i < MJ_TILE_LIST; ++i)
        list[i] = i < n ? ids[i] : -1;
}

}  // namespace

// ---- Empty slots of the first layer ----

void CMJGame::SpareOperation1() {}
void CMJGame::SpareOperation2() {}
void CMJGame::SpareOperation3() {}
void CMJGame::SpareOperation4() {}
void CMJGame::SpareOperation5() {}
void CMJGame::SpareOperation6() {}
void CMJGame::BeforeFindSelfGang() {}

// ---- Buttons and bars ----

void CMJGame2::SetOperationButton(int index, int enable) {
    if (IsLooker() || index < 1 || index > 5) return;
    ControlRecord* button = m_opButtons[index];
    if (!button) return;
    // The gang and chi buttons leave a choice: back to their own picture cell.
    if ((index == CLAIM_OPTION_GANG || index == CLAIM_OPTION_CHI) &&
        GetButtonCell(index) != kOwnCells[index])
        SetButtonCell(index, kOwnCells[index]);
    SetBarButtonLook(button, enable != 0);
}

void CMJGame2::ShowOperationButtons(int enable) {
    for (int i = 1; i <= 5; ++i)
        SetOperationButton(i, enable);
}

void CMJGame2::HideOperationButtons() {
    if (IsLooker()) return;
    for (int i : {CLAIM_OPTION_PENG, CLAIM_OPTION_GANG, CLAIM_OPTION_CHI, CLAIM_OPTION_PASS,
                  CLAIM_OPTION_HU})
        SetOperationButton(i, 0);
    // A meld, a catch or a flower of the table ends every claim on the last tile, also one that
    // waits in no input state of its own (a retry the server refused).
    m_bClaimPending = 0;
    if (GetInputState() != INPUT_NONE) {
        SetInputState(INPUT_NONE);
        ClearHandMarks();
        BindHandTiles(3);
    }
}

void CMJGame2::ShowBarButtons(int show) {
    // A looker never acts: its bars stay hidden.
    const int on = show && !IsLooker() ? 1 : 0;
    for (BUTTONFRAME* bar : {m_pOpBar, m_pSysBar}) {
        if (Entity* frame = bar ? bar->GetFrameEntity() : nullptr) ShowObject(frame, on);
    }
    if (!on && m_pSysBarArrow) ShowObject(m_pSysBarArrow, 0);
}

void CMJGame2::LayoutBars() {
    // The bars and buttons stand in the table's area (the view up to the table's largest size).
    RECT table{};
    GetTableArea(&table);
    RECT own{}, right{};
    GetHandRect(3, &own);
    GetHandRect(2, &right);
    // The small table has no room for the claim bar between its walls and the own hand: the
    // own discards, wind disc, name and thrown tile fill it. The bar stands in the walls' hole
    // below the info box instead.
    RECT box{};
    GetInfoBoxRect(&box);
    const bool inHole = IsSmallScreen() && GetWallCount() != 3;
    POINT hole{};
    if (inHole) {
        RECT wall{};
        GetWallRect(3, &wall);
        hole = POINT{(box.left + box.right) / 2, (box.bottom + wall.top) / 2};
    }
    // The start button stands at 6/7 of the height, below the own wind disc, but never farther
    // from the bottom than in the 762-pixel view of a 1024 x 768 screen: the disc keeps a fixed
    // distance from the bottom, and on taller views 6/7 of the height would put the button on it.
    // The small table's own disc, name and discards fill that row: its button stands on the info
    // box's place, which the waiting table does not show (nor the clock and the claim bar).
    if (m_pStartButton && inHole) {
        BT_Move(m_pStartButton, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    } else if (m_pStartButton) {
        const int h = table.bottom - table.top;
        BT_Move(m_pStartButton, (table.left + table.right) / 2,
                table.top + std::max(6 * h / 7, h - kStartButtonFromBottom));
    }
    if (m_pKanpaiButton) BT_Move(m_pKanpaiButton, table.left + 40, table.bottom - 16);
    if (m_pOpBar) {
        // Five slots with the chi button in the last one when chi is allowed, else four.
        CMJGameData* data = GetGameData();
        const bool chi = data && data->IsChiAllowed();
        const int slots = chi ? 5 : 4;
        if (m_pOpBar->GetButtonCount() != slots) {
            std::vector<ControlRecord*> surplus;
            m_pOpBar->SetButtonCount(slots, m_barFrames[0], 0, &surplus);
        }
        ControlRecord* chiButton = m_opButtons[CLAIM_OPTION_CHI];
        if (chi && chiButton && m_pOpBar->GetButton(4) != chiButton) {
            m_pOpBar->OnButton(4, chiButton);
            if (chiButton->entity) ShowObject(chiButton->entity, 1);
        }
        if (!chi && chiButton && chiButton->entity) ShowObject(chiButton->entity, 0);
    }
    if (!IsLooker() && m_pSysBar) {
        Entity* bar = m_pSysBar->GetFrameEntity();
        const int barWidth = m_pSysBar->GetWidth();
        const int barHeight = m_pSysBar->GetHeight();
        if (IsSmallScreen()) {
            // Only the bar's middle look shows at the left edge; it slides out under the
            // pointer.
            const int middle =
                m_barFrames[1] && m_barFrames[1]->count > 1 ? m_barFrames[1]->items[1].width : 0;
            if (bar) MoveObject(bar, table.left + middle - barWidth / 2, own.top - barHeight / 2);
            m_pSysBar->SetEvent(CE_ENTER, MJEV_SYSBAR_ENTER, 0);
            m_pSysBar->SetEvent(CE_LEAVE, MJEV_SYSBAR_MOVE, 0);
        } else {
            // Below the own hand's area, inside the table's.
            if (bar) MoveObject(bar, table.left + barWidth / 2 + 50, table.bottom - 22);
            m_pSysBar->AddStyle(BF_HOVER_FADE | BF_ENABLE_WHEN_SHOWN);
        }
        m_pSysBar->LayoutButtons();
        SlideSystemBarIn();
    }
    if (m_pOpBar) {
        if (Entity* bar = m_pOpBar->GetFrameEntity()) {
            const int half = m_pOpBar->GetWidth() / 2;
            int x = table.right - half - (right.right - right.left) - 20;
            int y = own.top - 30;
            if (inHole) {
                x = hole.x;
                y = hole.y;
            } else if (IsSmallScreen() && m_windDiscs[0]) {
                // Three walls: the small table's own wind disc and name stand above the own
                // hand's middle, at the bar's height, and the side hands reach down beside them:
                // no place beside the disc is wide enough, so the bar stands above it.
                const int discTop = GetSeatMarkPoint(3).y - (GetWindDiscSize().cy + 1) / 2;
                y = std::min(y, discTop - kOpBarGap - (m_pOpBar->GetHeight() + 1) / 2);
            } else {
                // Right of the own thrown tile's place (on narrow views the right hand's width
                // alone put it over the tile's corner), below the own discards.
                RECT thrown{}, discards{};
                GetThrownTileRect(3, &thrown);
                GetDiscardRect(3, &discards);
                x = std::max(x, int(thrown.right) + kOpBarGap + half);
                y = std::max(y, int(discards.bottom) + kOpBarBelowDiscards +
                                    (m_pOpBar->GetHeight() + 1) / 2);
            }
            MoveObject(bar, x, y);
        }
        // The buttons stand in their slots (a slot filled since the last layout included).
        m_pOpBar->LayoutButtons();
    }
    // The auto-play banner's place is chosen clear of the bars, too.
    PlaceAutoPlayBanner();
}

void CMJGame2::PrepareOperations() {
    LayoutBars();
    ShowOperationButtons(0);
    CGameApp* app = CGameApp::Get();
    const bool looker = IsLooker();
    ShowBarButtons(looker ? 0 : 1);
    CMJGameData* data = GetGameData();
    if (looker || !app || !data || data->GetTurnChair() != app->GetChair()) return;
    MarkSelectableTiles();
    BeforeFindSelfGang();
    FindSelfGang();
    SetSelfHuOption(data->GetStartHuCode());
}

void CMJGame2::KillAutoMoveTimers() {
    CGameTableView* view = GetTableView();
    if (m_nAutoCatchTimer && view) view->KillTimer(IDT_AUTO_CATCH);
    if (m_nAutoThrowTimer && view) view->KillTimer(IDT_AUTO_THROW);
    m_nAutoCatchTimer = 0;
    m_nAutoThrowTimer = 0;
}

// ---- Offers on the own turn ----

void CMJGame2::FindSelfGang() {
    if (IsLooker()) return;
    // Tiles held concealed or in a peng: a shape held four times makes a gang.
    int hand[MJ_TILE_LIST];
    int n = 0;
    for (int i = 0; i < GetMaxSeatTiles() && i < MJ_HAND_RECORDS && n < MJ_TILE_LIST; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (r.bUsed && (r.nMeld == MELD_NONE || r.nMeld == MELD_PENG)) hand[n++] = r.nTile;
    }
    for (int i = n; i < MJ_TILE_LIST; ++i)
        hand[i] = -1;
    CMJGameData* data = GetGameData();
    // The rules write as many entries as the hand has.
    int found[MJ_TILE_LIST];
    ClaimOption& gang = m_claims[CLAIM_OPTION_GANG];
    if (rules::FindAnGang(hand, MJ_TILE_LIST, data ? data->GetJokerId() : -1,
                          data ? data->GetJokerId2() : -1, GetGameFlags(), found)) {
        gang.count = 0;
        for (int i = 0; i < MJ_TILE_LIST; ++i) {
            gang.candidates[i] = found[i];
            gang.count += found[i] >= 0 ? 1 : 0;
        }
        gang.enabled = 1;
    } else {
        gang.enabled = 0;
    }
    SetOperationButton(CLAIM_OPTION_GANG, gang.enabled);
}

void CMJGame2::SetSelfHuOption(int claimBits) {
    if (IsLooker()) return;
    ClaimOption& hu = m_claims[CLAIM_OPTION_HU];
    hu.tile = m_hands[3][0].nTile;
    hu.enabled = (claimBits & rules::CLAIM_HU) ? 1 : 0;
    SetOperationButton(CLAIM_OPTION_HU, hu.enabled);
}

void CMJGame2::FlashJokerTile() {
    if (IsLooker()) return;
    TileRecord& caught = m_hands[3][0];
    caught.bFlash = 1;
    TileBinding* binding = Binding(caught.nObject);
    if (!binding || !binding->entity) return;
    binding->entity->Init(m_pictures[PIC_JOKER], 0, 0, m_nLargeWidth, m_nLargeHeight, 0xff00ff);
    binding->entity->Refresh();
    StartDelay(1000, MJEV_JOKER_FLASH_DONE, binding->entity, 0, 0);
}

// ---- The flying tile ----

// The sprite of the catch and throw animations shows the tile's face from the large faces and
// moves from (x, y) to (toX, toY), raising the event on arrival.
void CMJGame2::FlyTile(int tile, int x, int y, int toX, int toY, int z, int speed,
                       std::uint32_t arrival) {
    if (!m_pFlyingTile) {
        PostEventTo(arrival, nullptr, 0, 0);
        return;
    }
    const int cell = GetFaceImageIndex(tile);
    m_pFlyingTile->Init(m_pictures[PIC_LARGE_FACES], cell * m_nLargeWidth, 0, m_nLargeWidth,
                        m_nLargeHeight, 0xff00ff);
    m_pFlyingTile->SetZ(z);
    MoveObject(m_pFlyingTile, x, y);
    ShowObject(m_pFlyingTile, 1);
    StartMove(m_pFlyingTile, m_dwFlyingGroup, toX, toY, speed, 10, arrival, nullptr, 0);
}

// The centre of an own hand record's place in world coordinates.
POINT CMJGame2::OwnRecordCentre(int index) {
    RECT area{};
    GetHandRect(3, &area);
    const TileRecord* r = HandRecord(3, index);
    if (!r) return POINT{area.left, area.top};
    return POINT{area.left + r->nX + m_nLargeWidth / 2, area.top + r->nY + m_nLargeHeight / 2};
}

// ---- Moves ----

int CMJGame2::CatchTile() {
    if (IsLooker()) return 0;
    int reply[8] = {};
    if (!SendCatchTile(reply) || reply[1] == -1) return 0;
    const int tile = reply[1];
    const int place = reply[2];
    const int total = GetTotalTiles() < MJ_WALL_RECORDS ? GetTotalTiles() : MJ_WALL_RECORDS;
    // A catch the table cannot show (no tile of this game, or one the hand holds): the table
    // is brought back in step.
    if (!AcceptOwnTile(tile, "the catch reply")) return 0;
    m_bClaimPending = 0;
    TileRecord& previous = m_thrown[0];
    if (previous.bUsed) {
        previous.bUsed = 0;
        BindThrownTile(0);
        PlaySound(29104, 0x11);
        AddDiscard(0, previous.nTile);
        BindDiscards(0);
    }
    if (place >= 0 && place < total) {
        m_wall[place].bUsed = 0;
        BindWall();
    } else {
        FileLogPrintf("catch reply names wall place %d of %d; the wall is left as it was", place,
                      total);
    }
    TileRecord& caught = m_hands[3][0];
    caught.nTile = tile;
    caught.nFace = 1;
    caught.bUsed = 1;
    caught.bStanding = 1;
    const POINT goal = OwnRecordCentre(0);
    FlyTile(tile, goal.x - 10, goal.y - 10, goal.x, goal.y, caught.nZ, 4, MJEV_CATCH_DONE);
    if (MarkSelectableTiles() == 0) {
        BeforeFindSelfGang();
        FindSelfGang();
        SetSelfHuOption(reply[3]);
    }
    PlayTrace::Snapshot(dynamic_cast<CMJGameEx*>(this));
    return 1;
}

int CMJGame2::DoPeng() {
    if (IsLooker()) return 0;
    int body[16] = {};
    const int result = SendDoPeng(body);
    if (result == mjwire::GRC_PENDING) {
        m_bClaimPending = 1;
        m_clock.inputState = INPUT_PENG_WAIT;
        return 0;
    }
    if (result != GRC_OK) return 0;
    m_bClaimPending = 0;
    m_clock.inputState = INPUT_NONE;
    m_clock.soundOn = 0;
    SetClockSeconds(TurnSeconds(this));
    QE_MoveClockHand(m_clock.target, 6);
    PlacePeng(3, body);
    BindHandTiles(3);
    const int from = PositionFromChair(m_claims[CLAIM_OPTION_PENG].chair);
    if (from >= 0 && from < MJ_POSITIONS) {
        m_thrown[from].bUsed = 0;
        BindThrownTile(from);
    }
    BeforeFindSelfGang();
    FindSelfGang();
    return 1;
}

int CMJGame2::DoChi() {
    if (IsLooker()) return 0;
    const ClaimOption& chi = m_claims[CLAIM_OPTION_CHI];
    int raised[MJ_TILE_LIST];
    for (int& id : raised)
        id = -1;
    const int count = CollectRaisedTiles(raised);
    int pair[2];
    if (count == 2) {
        pair[0] = raised[0];
        pair[1] = raised[1];
    } else if (count == 1 && chi.count == 2) {
        pair[0] = chi.candidates[0];
        pair[1] = chi.candidates[1];
    } else {
        return 0;
    }
    int list[MJ_TILE_LIST];
    TileList(list, pair, 2);
    int out[MJ_TILE_LIST];
    const int run = CanChi(list, chi.tile, out);
    if (!run) return 0;
    int body[16] = {};
    const int result = SendDoChi2(pair, body);
    if (result == mjwire::GRC_PENDING) {
        m_bClaimPending = 1;
        m_clock.inputState = INPUT_CHI;
        return 0;
    }
    if (result != GRC_OK) return 0;
    ShowOperationButtons(0);
    m_bClaimPending = 0;
    m_clock.inputState = INPUT_NONE;
    m_clock.soundOn = 0;
    SetClockSeconds(TurnSeconds(this));
    // A chi always takes the tile of the player before the own seat.
    m_thrown[0].bUsed = 0;
    BindThrownTile(0);
    PlaceChi(3, body);
    ClearHandMarks();
    BindHandTiles(3);
    BeforeFindSelfGang();
    FindSelfGang();
    return run;
}

// The layer's own gang operations place the gang only when the server carried it out and catch
// the replacement tile 200 ms later (this game replaces all three, GameEx.cpp).
int CMJGame2::DoGang() {
    if (IsLooker()) return 0;
    int body[16] = {};
    int reply[8] = {};
    const int result = SendDoGang2(body, reply);
    if (result == mjwire::GRC_PENDING) {
        m_bClaimPending = 1;
        m_clock.inputState = INPUT_GANG;
        BindHandTiles(3);
        return 0;
    }
    if (result != GRC_OK) return 0;
    const int from = PositionFromChair(m_claims[CLAIM_OPTION_GANG].chair);
    if (from >= 0 && from < MJ_POSITIONS) {
        m_thrown[from].bUsed = 0;
        BindThrownTile(from);
    }
    body[10] = reply[1];
    m_clock.soundOn = 0;
    SetClockSeconds(TurnSeconds(this));
    QE_MoveClockHand(m_clock.target, 6);
    PlaceGang(3, body);
    ClearHandMarks();
    BindHandTiles(3);
    SetOperationButton(CLAIM_OPTION_GANG, 0);
    DeliverReplacement(reply, MJEV_GANG_TILE);
    return 1;
}

int CMJGame2::DoSelfGang(int tile) {
    if (IsLooker()) return 0;
    int body[16] = {};
    int reply[8] = {};
    if (!SendDoSelfGang(tile, body, reply)) {
        OnGang();
        return 0;
    }
    body[10] = reply[1];
    m_clock.soundOn = 0;
    SetClockSeconds(GetClockSeconds() + 3);
    PlaceSelfGang(3, body);
    ClearHandMarks();
    BindHandTiles(3);
    SetOperationButton(CLAIM_OPTION_GANG, 0);
    DeliverReplacement(reply, MJEV_GANG_TILE);
    return 1;
}

int CMJGame2::DoAnnouncedGang(int tile) {
    if (IsLooker()) return 0;
    ClaimOption& gang = m_claims[CLAIM_OPTION_GANG];
    gang.tile = tile;
    if (CGameApp* app = CGameApp::Get()) gang.chair = app->GetChair();
    int others[4] = {-1, -1, -1, -1};
    GetOtherFaceTileIds(tile, others);
    int reply12[12] = {};
    if (!m_bClaimPending && !SendGang2(others, reply12)) return 0;
    int body[16] = {};
    int reply[8] = {};
    const int result = SendDoAnnouncedGang2(others, body, reply);
    if (result == mjwire::GRC_PENDING) {
        SetClockSeconds(ClaimSeconds(this));
        m_bClaimPending = 1;
        m_clock.inputState = INPUT_GANG;
        BindHandTiles(3);
        return 0;
    }
    if (result != GRC_OK) return 0;
    body[10] = reply[1];
    m_clock.soundOn = 0;
    SetClockSeconds(TurnSeconds(this));
    PlaceAnnouncedGang(3, body);
    ClearHandMarks();
    BindHandTiles(3);
    SetOperationButton(CLAIM_OPTION_GANG, 0);
    m_bClaimPending = 0;
    DeliverReplacement(reply, MJEV_GANG_TILE);
    return 1;
}

// The 8 reply words of a gang or flower replacement go to the scene 200 ms later, when the
// replacement tile is caught.
void CMJGame2::DeliverReplacement(const int* reply8, std::uint32_t code) {
    auto* block = static_cast<std::int32_t*>(NewEventParam(8 * sizeof(std::int32_t)));
    for (int i = 0; i < 8; ++i)
        block[i] = reply8[i];
    StartDelay(200, code, block, 0, 0);
}

int CMJGame2::ReplaceFlower(int index) {
    if (IsLooker()) return 0;
    const TileRecord* record = HandRecord(3, index);
    if (!record || !record->bUsed) return 0;
    const int tile = record->nTile;
    PlayVoice(3, GetActionVoice(12));
    int reply[8] = {};
    if (!SendReplaceFlower(tile, reply)) return 0;
    ShowOperationButtons(0);
    SetInputState(INPUT_NONE);
    m_clock.soundOn = 0;
    SetClockSeconds(TurnSeconds(this));
    QE_MoveClockHand(m_clock.target, 6);
    PlaySound(29104, 0x11);
    AddFlower(3, tile);
    BindFlowers(3);
    ClearHandMarks();
    RemoveHandTile(3, tile);
    InsertCaughtTile(3);
    BindHandTiles(3);
    if (reply[1] == -1) {
        // The wall is exhausted: the turn passes on.
        SetClockSeconds(ClaimSeconds(this));
        QE_MoveClockHand(6, 4);
        return 0;
    }
    DeliverReplacement(reply, MJEV_FLOWER_TILE);
    return 1;
}

int CMJGame2::ThrowTile(int index) {
    if (IsLooker()) return 0;
    const TileRecord* record = HandRecord(3, index);
    // Only a hand that holds its caught tile throws: a second click of a double click finds
    // the throw made.
    if (!record || !record->bUsed || !record->bStanding || !HasCaughtTile(3)) return 0;
    const int tile = record->nTile;
    const int result = SendThrowTileWait(tile);
    if (result == mjwire::GRC_SEND_FAILED || result == mjwire::GRC_THROW_REFUSED) return 0;
    ApplyOwnThrow(index, tile, false);
    return 1;
}

// A throw the server carried out: the tile leaves the hand for the own thrown-tile place, the
// clock turns to the next seat with the claim time. With the flight, the tile flies from its
// place in the hand; without it, the arrival event follows at once.
void CMJGame2::ApplyOwnThrow(int index, int tile, bool flight) {
    TileRecord& thrown = m_thrown[3];
    thrown.nTile = tile;
    thrown.bUsed = 1;
    thrown.nFace = 1;
    const TileRecord* record = HandRecord(3, index);
    TileBinding* binding = record ? Binding(record->nObject) : nullptr;
    const POINT from = OwnRecordCentre(index);
    if (binding && binding->entity) ShowObject(binding->entity, 0);
    ShowOperationButtons(0);
    PlaySound(29103, flight ? 0 : 1);
    SetInputState(INPUT_NONE);
    m_clock.soundOn = 0;
    SetClockSeconds(ClaimSeconds(this));
    QE_MoveClockHand(6, 4);
    RemoveHandTile(3, tile);
    InsertCaughtTile(3);
    if (!flight) {
        PostEventTo(MJEV_THROW_DONE, nullptr, 0, 0);
        return;
    }
    RECT goal{};
    GetThrownTileRect(3, &goal);
    FlyTile(tile, from.x, from.y, (goal.left + goal.right) / 2, (goal.top + goal.bottom) / 2,
            kThrowFlightZ, 40, MJEV_THROW_DONE);
}

// ---- The time-out action ----

void CMJGame2::OnClockTimeout() {
    ClockTimeout(false);
}

void CMJGame2::ClockTimeout(bool gangChoice) {
    if (IsLooker()) return;
    ShowOperationButtons(0);
    CGameTableView* view = GetTableView();
    if (!view || view->GetGameTimerId() == 0) return;
    CMJGameData* data = GetGameData();
    const int delay = data ? data->GetAutoMoveDelay() : 0;
    // Watching the player before the own seat: its move is made on its behalf if it stays late.
    if (QE_GetPointTo() == 0) {
        if (!HasCaughtTile(0)) {
            const int seconds = delay + 2 + (m_clock.claimWindow == 0 ? ClaimSeconds(this) : 0);
            m_nAutoCatchTimer =
                view->SetTimer(IDT_AUTO_CATCH, static_cast<UINT>(seconds) * 1000, nullptr);
        } else {
            m_nAutoThrowTimer =
                view->SetTimer(IDT_AUTO_THROW, static_cast<UINT>(delay + 2) * 1000, nullptr);
        }
    }
    const int state = GetInputState();
    if (!m_bClaimPending) {
        if (state == INPUT_CHI) ClearHandMarks();
        if (gangChoice && state == INPUT_GANG_CHOICE) {
            // The left tail tile is taken.
            PostEventTo(MJEV_GANG_CHOICE_LEFT, nullptr, 0, 0);
            return;
        }
    } else {
        switch (state) {
            case INPUT_PENG_WAIT:
                m_clock.inputState = INPUT_NONE;
                DoPeng();
                return;
            case INPUT_GANG:
                m_clock.inputState = INPUT_NONE;
                if (!HasCaughtTile(3)) {
                    DoGang();
                    m_bClaimPending = 0;
                    return;
                }
                if (RetryAnnouncedGang()) return;
                m_bClaimPending = 0;
                return;
            case INPUT_HU_WAIT:
                m_clock.inputState = INPUT_NONE;
                DoHu();
                m_bClaimPending = 0;
                return;
            default:
                break;
        }
    }
    const bool ownTurn = QE_GetPointTo() == 6;
    if (ownTurn && GetInputState() == INPUT_GANG) {
        SetInputState(INPUT_NONE);
        ClearHandMarks();
        BindHandTiles(3);
    }
    if (GetInputState() == INPUT_CHI && m_bClaimPending) {
        if (DoChi()) return;
        // The chi is given up: the own catch instead.
        m_bClaimPending = 0;
        ClearHandMarks();
        BindHandTiles(3);
        m_clock.inputState = INPUT_NONE;
        m_clock.soundOn = 1;
        SetClockSeconds(TurnSeconds(this));
        CatchTile();
        return;
    }
    if (ownTurn && HasCaughtTile(3)) {
        EndDragAtCursor();
        ClearHandMarks();
        m_bClaimPending = 0;
        if (IsFlowerTile(m_hands[3][0].nTile)) {
            ReplaceFlower(0);
        } else {
            ThrowTile(0);
        }
        // Three throws in a row that the clock made switch auto-play on.
        ++m_nAutoPlay;
        if (m_nAutoPlay >= 3) ToggleAutoPlay();
        return;
    }
    if (ownTurn && m_thrown[0].bUsed) {
        m_clock.inputState = INPUT_NONE;
        m_clock.soundOn = 1;
        SetClockSeconds(TurnSeconds(this));
        CatchTile();
    }
}

// An added gang waiting for robbers, asked again: exactly one own tile raised, whose face lies
// in a peng. True when the gang was placed.
bool CMJGame2::RetryAnnouncedGang() {
    int raised[MJ_TILE_LIST];
    for (int& id : raised)
        id = -1;
    if (CollectRaisedTiles(raised) != 1 || raised[0] < 0) return false;
    int others[4] = {-1, -1, -1, -1};
    GetOtherFaceTileIds(raised[0], others);
    const TileRecord* holder = HandRecord(3, FindHandTile(3, others[0]));
    if (!holder || holder->nMeld != MELD_PENG) return false;
    return DoAnnouncedGang(raised[0]) != 0;
}
