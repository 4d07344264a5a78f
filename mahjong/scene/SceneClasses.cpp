// The table scene's three classes: construction, the engine hooks that run the table (timer,
// layout, clean-up, data initialisation), the rule wrappers, the game constants, the commands
// of the operation buttons and the start button, the seat arithmetic and the further operations
// of the running layer.
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/ButtonFrame.h"
#include "engine/core/Screen.h"
#include "engine/core/SoundPlayer.h"
#include "engine/render/ResourceManager.h"
#include "framework/GameChairMapper.h"
#include "framework/GameFrameWnd.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/PlayTrace.h"
#include "mahjong/wire/MahjongWire.h"
#include "rules/MJTableLogicEx.h"
#include "rules/TileCodes.h"

// ---- CMJGame ----

CMJGame::CMJGame() {
    ZeroModel();
    // Called directly: the layers above are not built yet.
    CMJGame::CreateFonts();
}

CMJGame::~CMJGame() = default;

void CMJGame::ZeroModel() {
    std::memset(m_wall, 0, sizeof m_wall);
    std::memset(m_hands, 0, sizeof m_hands);
    std::memset(m_discards, 0, sizeof m_discards);
    std::memset(m_flowers, 0, sizeof m_flowers);
    std::memset(m_thrown, 0, sizeof m_thrown);
    std::memset(&m_drag, 0, sizeof m_drag);
    std::memset(&m_clock, 0, sizeof m_clock);
    std::memset(m_claims, 0, sizeof m_claims);
}

CMJGameApp* CMJGame::App() {
    return CMJGameApp::Get();
}

CGameTableView* CMJGame::GetTableView() {
    CGameFrameWnd* frame = CGameApp::GetMainFrame();
    return frame ? frame->GetTableView() : nullptr;
}

TileRecord* CMJGame::HandRecord(int position, int index) {
    if (position < 0 || position >= MJ_POSITIONS || index < 0 || index >= MJ_HAND_RECORDS)
        return nullptr;
    return &m_hands[position][index];
}

// The GDI table's timers (the face-up tile's zoom, the flash marks) are not built.
void CMJGame::OnTimer(std::uint32_t /*id*/) {}

CMJGameData* CMJGame::GetGameData() {
    CMJGameApp* app = App();
    return app ? app->GetGameData() : nullptr;
}

void CMJGame::ReleaseObjects() {}
void CMJGame::ResetGameExtra() {}
void CMJGame::OnOtherNotify(int /*id*/, const void* /*body*/, int /*length*/) {}

// ---- Rule wrappers ----

namespace {

// The two joker ids of the stored game record.
void Jokers(CMJGame* game, int* joker1, int* joker2) {
    CMJGameData* data = game->GetGameData();
    *joker1 = data ? data->GetJokerId() : -1;
    *joker2 = data ? data->GetJokerId2() : -1;
}

}  // namespace

int CMJGame::CanMingGang(const int* hand, int tile, int* out) {
    int j1, j2;
    Jokers(this, &j1, &j2);
    return (rules::CanMingGang(hand, MJ_TILE_LIST, tile, j1, j2, GetGameFlags(), out) &
            rules::CLAIM_GANG) != 0;
}

int CMJGame::CanChi(const int* hand, int tile, int* out) {
    int j1, j2;
    Jokers(this, &j1, &j2);
    return (rules::CanChi(hand, MJ_TILE_LIST, tile, j1, j2, GetGameFlags(), out) &
            rules::CLAIM_CHI) != 0;
}

int CMJGame::CanPeng(const int* hand, int tile, int* out) {
    int j1, j2;
    Jokers(this, &j1, &j2);
    return (rules::CanPeng(hand, MJ_TILE_LIST, tile, j1, j2, GetGameFlags(), out) &
            rules::CLAIM_PENG) != 0;
}

int CMJGame::IsFlowerTile(int tile) {
    int j1, j2;
    Jokers(this, &j1, &j2);
    return rules::IsFlowerTile(tile, j1, j2, GetGameFlags());
}

int CMJGame::IsJokerTile(int tile) {
    int j1, j2;
    Jokers(this, &j1, &j2);
    return rules::IsJokerTile(tile, j1, j2, GetGameFlags());
}

int CMJGame::IsJokerStandInTile(int tile) {
    int j1, j2;
    Jokers(this, &j1, &j2);
    return rules::IsJokerStandInTile(tile, j1, j2, GetGameFlags());
}

// ---- Game constants ----

std::uint32_t CMJGame::GetGameFlags() {
    return 0;
}
int CMJGame::HasJokers() {
    return 1;
}
int CMJGame::GetTotalTiles() {
    return 152;
}
int CMJGame::GetFlowerCount() {
    return 0;
}
int CMJGame::GetMaxSeatTiles() {
    return 18;
}
int CMJGame::GetHandTiles() {
    return 14;
}
int CMJGame::GetSpareConstant() {
    return 0;
}

void CMJGame::SpareCommand1() {}
void CMJGame::SpareCommand2() {}
void CMJGame::SpareCommand3() {}
void CMJGame::SpareCommand4() {}
void CMJGame::SpareCommand5() {}

// ---- Seat arithmetic ----

namespace {

int OwnChair() {
    CGameApp* app = CGameApp::Get();
    return app ? app->GetChair() : -1;
}

// The framework's chair arithmetic for a table of `players` chairs.
CGameChairMapper Chairs(int players) {
    CGameChairMapper chairs;
    chairs.SetChairCount(players);
    return chairs;
}

}  // namespace

void CMJGame::SpareSeatOperation() {}

void CMJGame::GetSideChairs(int position, int& a, int& b) {
    Chairs(m_nPlayerCount).GetSideChairs(position, a, b);
}

void CMJGame::GetOtherPositions(int position, int& a, int& b) {
    Chairs(m_nPlayerCount).GetOtherPositions(position, a, b);
}

int CMJGame::ChairFromPosition(int position) {
    if (OwnChair() < 0) return -1;
    return Chairs(m_nPlayerCount).ChairFromPosition(position);
}

int CMJGame::PrevPosition(int position) {
    return Chairs(m_nPlayerCount).PrevPosition(position);
}

int CMJGame::NextPosition(int position) {
    return Chairs(m_nPlayerCount).NextPosition(position);
}

int CMJGame::OppositePosition(int position) {
    return Chairs(m_nPlayerCount).OppositePosition(position);
}

int CMJGame::PositionFromChair(int chair) {
    if (chair < 0 || OwnChair() < 0) return -1;
    return Chairs(m_nPlayerCount).PositionFromChair(chair);
}

int CMJGame::PrevChair(int chair) {
    return Chairs(m_nPlayerCount).PrevChair(chair);
}

int CMJGame::NextChair(int chair) {
    return Chairs(m_nPlayerCount).NextChair(chair);
}

int CMJGame::OppositeChair(int chair) {
    return Chairs(m_nPlayerCount).OppositeChair(chair);
}

int CMJGame::GetViewWidth() {
    return Chairs(m_nPlayerCount).GetViewWidth();
}

int CMJGame::GetViewHeight() {
    return Chairs(m_nPlayerCount).GetViewHeight();
}

int CMJGame::PlaySound(int soundId, int flags) {
    return Chairs(m_nPlayerCount).PlaySound(soundId, flags);
}

// ---- CMJGame2 ----

CMJGame2::CMJGame2() {
    m_nAutoCatchTimer = 0;
    m_nAutoThrowTimer = 0;
    m_nViewMode = 2;
    std::memset(m_pictures, 0, sizeof m_pictures);
    ZeroModel();
    m_nThrowValue = 0;
    for (auto& style : m_szStyle)
        std::strcpy(style, "Classic");
}

CMJGame2::~CMJGame2() = default;

int CMJGame2::IsSmallScreen() const {
    CGameApp* app = CGameApp::Get();
    return app ? app->IsSmallScreen() : 0;
}

SIZE CMJGame2::GetLeastTableSize() const {
    return IsSmallScreen() ? kSmallLeastSize : kLargeLeastSize;
}

void CMJGame2::OnBeforeInit() {
    CMJGame::OnBeforeInit();
    const SIZE least = GetLeastTableSize();
    SetLeastLogicalSize(least.cx, least.cy);
}

int CMJGame2::IsLooker() const {
    CGameApp* app = CGameApp::Get();
    return app ? app->IsLooker() : 0;
}

void CMJGame2::InitData() {
    SetFullRedraw(false);
    Log("游戏数据初始化开始");
    if (Screen* screen = GetScreen())
        screen->SetBackImage(m_pictures[PIC_TABLE_CLOTH], 0, 0, 744, 710, 1);
    CreateSystemBar();
    CreateTilePool();
    CreateTileControls();
    CreateClockEntities();
    CreateInfoPlane();
    CreateSeatMarks();
    CreateSeatPlanes();
    CreateDiceSequence();
    SetupMouseHover();
    SpareBuildStep();
    BuildBarSurfaces();
    LoadSettings();
    SetFont(16, 400, "宋体");
    ClearPlaying();
    ClearTable();
    LoadGameObjects();
    LayoutBars();
    GetEngineCore()->GetSoundPlayer()->EnableBass();
    Log("游戏数据初始化完毕");
}

void CMJGame2::OnTimer(std::uint32_t id) {
    CMJGameApp* app = App();
    CGameTableView* view = GetTableView();
    switch (id) {
        case IDT_KANPAI_BUTTON:
            if (view) view->KillTimer(IDT_KANPAI_BUTTON);
            if (m_pKanpaiButton) BT_Enable(m_pKanpaiButton, 1);
            return;
        case 3:
        case 4:
        case 100:
            return;
        case IDT_AUTO_CATCH:
        case IDT_AUTO_THROW: {
            UINT_PTR& timer = id == IDT_AUTO_CATCH ? m_nAutoCatchTimer : m_nAutoThrowTimer;
            if (!timer) return;
            if (view) view->KillTimer(id);
            timer = 0;
            // On behalf of the chair before the own one, when it still has not moved.
            if (!app || !app->IsGameRunning() || app->IsLooker() || QE_GetPointTo() != 0 ||
                GetClockSeconds() != 0)
                return;
            const bool caught = HasCaughtTile(0) != 0;
            if (id == IDT_AUTO_CATCH && !caught) SendCatchTileNoWait();
            if (id == IDT_AUTO_THROW && caught) SendThrowTileNoWait();
            return;
        }
        default:
            break;
    }
    if (id < IDT_TABLE_CLOCK || !view || view->GetGameTimerId() != id) return;
    // The table is out of step with the server while it resynchronises: the clock waits.
    if (app && app->IsRecovering()) return;
    if (GetClockSeconds() > 0) {
        m_nIdleTicks = 0;
        DecClockSeconds();
        ShowClock();
        const int seconds = GetClockSeconds();
        if (IsClockRunning() && seconds < 6) PlaySound(29000 + seconds, 1);
        if (seconds <= 0) OnClockTimeout();
    } else {
        // The table counts as stalled only when its game has not moved on the server either:
        // the server's clock, not the client's, decides when a chair's time is up, and a client
        // whose own clock ran out first (ahead of the server's) still hears play from a table
        // that runs. Play notifications and replies to the client's own requests start the
        // count again; chat and player-list traffic do not (a stopped game's table still chats).
        const unsigned moved = app ? app->GetGameProgressCount() : 0;
        if (moved != m_nGameProgressSeen) {
            m_nGameProgressSeen = moved;
            m_nIdleTicks = 0;
        }
        ++m_nIdleTicks;
        if (m_nIdleTicks >= 30 && m_nIdleTicks % 10 == 0 && m_nPlayerCount > 0) {
            CMJGameData* data = GetGameData();
            const int banker = data ? data->GetBankerChair() : 0;
            const int chair = (banker + (m_nIdleTicks - 30) / 10) % m_nPlayerCount;
            if (app && chair == app->GetChair())
                static_cast<CMJGameConnection*>(app->GetConnection())->SendReportStall();
        }
    }
    if (m_nAutoPlay >= 3) AutoPlayStep();
}

void CMJGame2::OnExit() {
    ResourceManager* manager = GetResourceManager();
    for (FrameStrip& strip : m_diceStrips) {
        if (strip.frames) manager->FreeMemRes(strip.frames);
        strip.frames = nullptr;
        strip.frameCount = 0;
    }
    CGameApp* app = CGameApp::Get();
    if (!app) return;
    const CString ini = app->GetIniPath();
    char value[16];
    std::snprintf(value, sizeof value, "%d", m_nStyle);
    WritePrivateProfileString("SKIN", "Default", value, ini);
    std::snprintf(value, sizeof value, "%d", m_bMusic);
    WritePrivateProfileString("GAMESET", "Music", value, ini);
}

void CMJGame2::OnLayout() {
    // The table follows the view: the world takes the view's new size at once (the screen would
    // take it only with the next frame), so every place computed from the world's size is laid
    // out for the view it shows in.
    Screen* screen = GetScreen();
    const int w = GetLogicalWidth();
    const int h = GetLogicalHeight();
    if (screen && w > 0 && h > 0) {
        screen->CheckBackBuffer(GetLogicalDC(), w, h);
        screen->SetWorldSize(w, h);
    }
    ScreenView view{};
    GetView(&view);
    SetViewCenter(view.halfWidth, view.halfHeight);
    PlaceTableObjects();
    LayoutBars();
    // Its place is chosen clear of the bars, too.
    PlaceAutoPlayBanner();
    ReleaseAllRecordBindings();
    RebindTiles(TILE_KIND_ALL);
    InvalidateAll();
    // The points where the player acts moved with the layout.
    PlayTrace::Snapshot(dynamic_cast<CMJGameEx*>(this));
}

void CMJGame2::PlaceTableObjects() {
    RECT score{};
    GetScoreRect(&score);
    if (m_pInfoPlane)
        MoveObject(m_pInfoPlane, (score.left + score.right) / 2, (score.top + score.bottom) / 2);
    ShowClock();
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        PlaneEntity* plane = m_seats[p].textPlane;
        if (plane && plane->IsVisible()) DrawSeatText(p);
    }
    if (HasWindMarks()) PlaceWindMarks();
    PlaceAutoPlayBanner();
}

namespace {

// An entity's rectangle on the view.
RECT EntityBox(const Entity* e) {
    const int w = e->GetWidth(), h = e->GetHeight();
    return RECT{e->GetX() - (w + 1) / 2, e->GetY() - (h + 1) / 2, e->GetX() + (w + 1) / 2,
                e->GetY() + (h + 1) / 2};
}

bool Covers(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

void CMJGame2::PlaceAutoPlayBanner() {
    // The banner's letters go where they cover nothing a player reads: the free place of the
    // table nearest to the info box's centre, a few pixels clear of the info box, the hands,
    // discards, walls, thrown tiles, wind discs, seat texts with their marks and the bars.
    if (!m_pAutoPlayBanner) return;
    std::vector<RECT> taken;
    RECT r{};
    GetInfoBoxRect(&r);
    const RECT box = r;
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        GetHandRect(p, &r);
        taken.push_back(r);
        GetDiscardRect(p, &r);
        taken.push_back(r);
        GetWallRect(p, &r);
        taken.push_back(r);
        GetThrownTileRect(p, &r);
        taken.push_back(r);
        // A wind disc may stand at any seat's mark point as the banker changes.
        if (m_windDiscs[p]) taken.push_back(GetWindDiscRect(GetSeatMarkPoint(p)));
        // The seat text where it stands once drawn (it may not be drawn yet).
        if (const Entity* plane = m_seats[p].textPlane) {
            RECT text = EntityBox(plane);
            const POINT at = GetSeatTextPoint(p);
            OffsetRect(&text, at.x - plane->GetX(), at.y - plane->GetY());
            taken.push_back(text);
        }
        for (ImageEntity* mark : m_seats[p].marks)
            if (mark) taken.push_back(EntityBox(mark));
    }
    for (BUTTONFRAME* bar : {m_pOpBar, m_pSysBar})
        if (Entity* frame = bar ? bar->GetFrameEntity() : nullptr)
            taken.push_back(EntityBox(frame));
    RECT area{};
    GetTableArea(&area);
    const int w = m_pAutoPlayBanner->GetWidth(), h = m_pAutoPlayBanner->GetHeight();
    // The candidates on a grid of the table area, the nearest to the centre first.
    auto search = [&](const std::vector<RECT>& parts, POINT* at) {
        long best = -1;
        for (int y = area.top + h / 2; y - h / 2 + h <= area.bottom; y += kBannerGridStep) {
            for (int x = area.left + w / 2; x - w / 2 + w <= area.right; x += kBannerGridStep) {
                RECT place = GetAutoPlayBannerRect(POINT{x, y});
                InflateRect(&place, kBannerClearance, kBannerClearance);
                if (place.left < area.left || place.top < area.top || place.right > area.right ||
                    place.bottom > area.bottom)
                    continue;
                const long d =
                    long(x - centre.x) * (x - centre.x) + long(y - centre.y) * (y - centre.y);
                if (best >= 0 && d >= best) continue;
                bool free = true;
                for (const RECT& t : parts) {
                    if (Covers(place, t)) {
                        free = false;
                        break;
                    }
                }
                if (!free) continue;
                best = d;
                *at = POINT{x, y};
            }
        }
        return best >= 0;
    };
    std::vector<RECT> parts = taken;
    parts.push_back(box);
    POINT at{};
    if (!search(parts, &at)) {
        // No free place beside the info box (the small table's hole is 27 pixels high above
        // the box and has the claim bar below it): the letters may stand on the box where it
        // shows nothing, clear of the clock and of what the info plane shows.
        parts = taken;
        RECT clock{};
        GetClockRect(&clock);
        parts.push_back(clock);
        GetInfoPlaneParts(&parts);
        if (!search(parts, &at)) {
            // Not even there (a very small view): right above the clock, off the tiles.
            const RECT letters = GetAutoPlayBannerRect(POINT{centre.x, 0});
            at = POINT{centre.x, clock.top - 2 - letters.bottom};
        }
    }
    MoveObject(m_pAutoPlayBanner, at.x, at.y);
}

RECT CMJGame2::GetAutoPlayBannerRect() {
    if (!m_pAutoPlayBanner) return RECT{};
    return GetAutoPlayBannerRect(POINT{m_pAutoPlayBanner->GetX(), m_pAutoPlayBanner->GetY()});
}

RECT CMJGame2::GetAutoPlayBannerRect(POINT at) {
    if (!m_pAutoPlayBanner) return RECT{};
    // The plane is drawn from its centre less half its size.
    const int w = m_pAutoPlayBanner->GetWidth(), h = m_pAutoPlayBanner->GetHeight();
    const RECT ink = m_bannerInk.right > m_bannerInk.left ? m_bannerInk : RECT{0, 0, w, h};
    const int left = at.x - w / 2, top = at.y - h / 2;
    return RECT{left + ink.left, top + ink.top, left + ink.right, top + ink.bottom};
}

void CMJGame2::ReloadSkin() {}
void CMJGame2::CreateFonts() {}

CGameTableView* CMJGame2::LoadGameObjects() {
    return GetTableView();
}

void CMJGame2::ResetTable() {
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        for (int& code : m_seats[p].markCodes)
            code = 0;
        ShowSeatMarks(p);
    }
    m_nClockAnimated = 0;
    ResetGameExtra();
}

// ---- Commands ----

int CMJGame2::GetButtonCell(int index) {
    static const int kOwnCells[6] = {0, 0, 40, 80, 120, 160};
    if (index < 1 || index > 5) return 0;
    ControlRecord* button = m_opButtons[index];
    auto* image = button ? dynamic_cast<ImageEntity*>(button->entity) : nullptr;
    if (!image || !image->Data()) return kOwnCells[index];
    return image->Data()->srcX;
}

void CMJGame2::SetButtonCell(int index, int cellX) {
    if (index < 1 || index > 5) return;
    ControlRecord* button = m_opButtons[index];
    auto* image = button ? dynamic_cast<ImageEntity*>(button->entity) : nullptr;
    if (!image) return;
    const std::uint32_t back = image->Data() ? image->Data()->backColor : 0xff00ff;
    image->Init(m_pictures[PIC_OP_BUTTONS], cellX, 0, m_nOpButtonWidth, m_nOpButtonHeight, back);
    image->Refresh();
}

void CMJGame2::OnStart() {
    CMJGameApp* app = App();
    if (!app || app->IsLooker()) return;
    CString text;
    if (!app->GetConnection()->SendStart(text)) {
        int seconds = 30;
        app->MessageBoxModeless(text, "确定", "取消", &seconds, 0x41, 0, 0, 0, 0);
        return;
    }
    PlaySound(29010, 5);
    if (m_pStartButton) BT_Show(m_pStartButton, 0);
    // The same effect as the server's report that this player started.
    std::int32_t body[8] = {app->GetUserId(), app->GetRoomId(), app->GetTableNo(), app->GetChair()};
    if (auto* handler = dynamic_cast<CMJGameNotifyHandler*>(app->GetNotifyHandler()))
        handler->OnPlayerStarted(body, static_cast<int>(sizeof body));
    if (!m_pAutoPlayBanner || !m_pAutoPlayBanner->IsVisible()) m_nAutoPlay = 0;
    m_nAutoPlayTicks = 0;
}

void CMJGame2::OnPeng() {
    if (IsLooker()) return;
    PlayVoice(3, GetActionVoice(0));
    ShowOperationButtons(0);
    SendPeng();
    DoPeng();
}

void CMJGame2::OnGang() {
    if (IsLooker()) return;
    if (QE_GetPointTo() == 6 && HasCaughtTile(3)) {
        // A gang from the own hand: choosing the tile, or cancelling the choice.
        if (GetButtonCell(2) != 200) {
            PlayVoice(3, GetActionVoice(2));
            MarkGangTiles();
            BindHandTiles(3);
            SetInputState(INPUT_GANG);
            SetButtonCell(2, 200);
        } else if (!(m_bClaimPending && GetInputState() == INPUT_GANG)) {
            ClearHandMarks();
            BindHandTiles(3);
            SetInputState(INPUT_NONE);
            SetButtonCell(2, 40);
        }
        return;
    }
    PlayVoice(3, GetActionVoice(4));
    ShowOperationButtons(0);
    int reply[12] = {};
    if (SendGang(reply)) DoGang();
}

void CMJGame2::OnChi() {
    if (IsLooker() || QE_GetPointTo() != 6) return;
    if (GetButtonCell(3) != 200) {
        PlayVoice(3, GetActionVoice(8));
        SetOperationButton(2, 0);
        SetOperationButton(5, 0);
        SendChi();
        MarkChiTiles();
        BindHandTiles(3);
        SetInputState(INPUT_CHI);
        SetButtonCell(3, 200);
    } else {
        SetOperationButton(5, 1);
        ClearHandMarks();
        BindHandTiles(3);
        SetInputState(INPUT_NONE);
        SetButtonCell(3, 80);
    }
}

void CMJGame2::OnHu() {
    DoHu();
}

int CMJGame2::DoHu() {
    if (IsLooker()) return 0;
    PlayVoice(3, GetActionVoice(10));
    ShowOperationButtons(0);
    if (!m_claims[CLAIM_OPTION_HU].enabled) return 0;
    const int result = HasCaughtTile(3) ? SendHu() : SendHu2();
    if (result == mjwire::GRC_PENDING) {
        m_bClaimPending = 1;
        m_clock.inputState = INPUT_HU_WAIT;
        BindHandTiles(3);
        return 0;
    }
    // Only a hu the server accepted is one: not delivered (0), not sent or refused, the hand
    // goes on.
    return result == GRC_OK;
}

void CMJGame2::OnPass() {
    if (IsLooker()) return;
    ShowOperationButtons(0);
    SendPass();
}

// ---- Further operations ----

void CMJGame2::SpareBuildStep() {}
void CMJGame2::SpareBarOperation() {}
void CMJGame2::SpareAutoOperation() {}

int CMJGame2::GetConstant15a() {
    return 15;
}
int CMJGame2::GetConstant15b() {
    return 15;
}
int CMJGame2::HasWindMarks() {
    return 1;
}

void CMJGame2::SetThrowValue(int value) {
    m_nThrowValue = value;
}

int CMJGame2::HasMarkedHandTile() {
    const int n = GetHandTiles();
    for (int i = 0; i < n && i < MJ_HAND_RECORDS; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (r.bStanding == 1 && r.bUsed == 1 && r.bDisabled == 1) return 1;
    }
    return 0;
}

int CMJGame2::CountHandShapes(int* counts) {
    int counted = 0;
    const int n = GetHandTiles();
    for (int i = 0; i < n && i < MJ_HAND_RECORDS; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (!r.bStanding || !r.bUsed) continue;
        const int shape = rules::GetTileShape(r.nTile, 0);
        if (shape <= 0 || shape >= 64) continue;
        ++counts[shape];
        ++counted;
    }
    return counted;
}

int CMJGame2::GetRaisedTileY() {
    RECT r{};
    GetHandRect(3, &r);
    return r.top + m_nLargeHeight / 2;
}

int CMJGame2::GetLoweredTileY() {
    return GetRaisedTileY() + 10;
}

void CMJGame2::RunHandOperation() {
    DealHands();
}

void CMJGame2::ScheduleFlowerReplays() {
    CMJGameData* data = GetGameData();
    int position = PositionFromChair(data ? data->GetBankerChair() : -1);
    int k = 0;
    for (int i = 0; i < m_nPlayerCount && position >= 0; ++i) {
        if (CountFlowers(position) > 0) {
            StartDelay(static_cast<std::uint32_t>(300 * k), MJEV_FLOWERS_BOUND,
                       NewDealStep(position), 0, 0);
            ++k;
        }
        position = PrevPosition(position);
    }
    StartDelay(static_cast<std::uint32_t>((3 * k + 3) * 100), MJEV_FINISH_DEAL, NewDealStep(-1), 0,
               0);
}

void CMJGame2::FinishDeal() {
    // The server does not wait for the deal to be shown: a move it sent meanwhile (a robot
    // banker's throw with the claim it offers, a catch, the own banker's throw) moved the clock's
    // hand and set the buttons and the turn already. Then the game record's turn is past, and
    // the deal's end only shows the bars and starts the clock where that move left it.
    const bool moved = m_nClockAnimated != 0;
    SortHandCommand();
    if (moved) {
        LayoutBars();
        ShowBarButtons(1);
    } else {
        PrepareOperations();
    }
    const int soundOn = m_clock.soundOn;
    StartClock();
    if (moved) m_clock.soundOn = soundOn;
    ShowScores();
    RebindTiles(TILE_KIND_ALL);
}

void CMJGame2::AutoPlayStep() {
    if (IsLooker()) return;
    ControlRecord* pass = m_opButtons[CLAIM_OPTION_PASS];
    const bool passEnabled = pass && pass->IsClickable();
    if (QE_GetPointTo() != 6 && !passEnabled) return;
    if (++m_nAutoPlayTicks < m_nAutoPlayPeriod) return;
    m_nAutoPlayTicks = 0;
    if (passEnabled) {
        OnPass();
        return;
    }
    if (!HasCaughtTile(3)) return;
    const int n = GetHandTiles();
    for (int i = 0; i < n && i < MJ_HAND_RECORDS; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (!r.bUsed || !r.bStanding || IsJokerTile(r.nTile)) continue;
        if (IsFlowerTile(r.nTile)) {
            ReplaceFlower(i);
        } else {
            ThrowTile(i);
        }
        return;
    }
}

// ---- CMJGameEx ----

CMJGameEx::CMJGameEx() {
    m_pResultDlg = nullptr;
    // Only to install this game's tile callbacks for the whole process.
    rules::CMJTableLogicEx::CreateForThisGame();
}

void CMJGameEx::DestroyResultDialog() {
    // Without the steps of a confirm.
    if (CGameResultDlg* dialog = std::exchange(m_pResultDlg, nullptr)) dialog->DestroyWindow();
}

void CMJGameEx::OnExit() {
    // A dialog is a window of the desktop: nothing else takes it down with the table, and at
    // the process's end the window system it needs is gone.
    DestroyResultDialog();
    CMJGame2::OnExit();
}

CMJGameEx::~CMJGameEx() {
    DestroyResultDialog();
}

void CMJGameEx::InitData() {
    CMJGame2::InitData();
}

std::uint32_t CMJGameEx::GetGameFlags() {
    return MJ_GAME_FLAGS;
}
int CMJGameEx::GetTotalTiles() {
    return MJ_TOTAL_TILES;
}
int CMJGameEx::GetFlowerCount() {
    return 8;
}
int CMJGameEx::GetMaxSeatTiles() {
    return 18;
}
int CMJGameEx::GetHandTiles() {
    return 14;
}
