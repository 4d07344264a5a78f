// The tile pool and the tile controls of the running table: every shown record of the table
// model has one pooled entity (a TileBinding); the own standing tiles get one of 31 tile
// controls, whose mouse events follow the input state. All input, delayed and completion events
// of the scene arrive as game event codes, which OnGameEvent routes to four handlers; the
// handlers of the tile controls, the bars, the deal and the animations live here, with the
// seat texts and marks.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/base/EngineUtil.h"
#include "engine/core/ButtonFrame.h"
#include "engine/core/MouseManager.h"
#include "engine/render/ImageRecord.h"
#include "mahjong/MJGameApp.h"
#include "net/FileLog.h"

namespace {

constexpr COLORREF kKeyColor = 0xff00ff;
// The seat marks' (and wind discs') distance from the inner edge of the hand area.
constexpr int kSeatMarkDistance = 35;
// The least room between the hu picture and what it leaves clear.
constexpr int kHuClearance = 6;
// The room between a name's turn frame and the name, and the gap between that frame and what
// stands beside it on the small table (and between a disc or a thrown tile and what it stands
// beside).
constexpr int kTurnFramePad = 2;
constexpr int kNameGap = 3;
// The seat marks (PlaceSeatMark): their size, and their centres from the seat plane's top-left
// corner: the first mark's, the others' (one place for all of them), and their height.
constexpr int kMarkSize = 30;
constexpr int kFirstMarkX = 30;
constexpr int kNextMarkX = 60;
constexpr int kMarkY = 25;
// The seat plane's width while it is not made.
constexpr int kDefaultSeatPlaneWidth = 200;
// The hu effect's particles: waves 300 ms apart, each particle fading from full to nothing in
// twenty steps of 30 ms once its wave shows it.
constexpr int kHuWaves = 5;
constexpr int kHuWaveMs = 300;
constexpr double kHuFadeStep = 0.05;
constexpr std::uint32_t kHuFadePeriodMs = 30;
constexpr int kHandCursor = 32649;
constexpr int kArrowCursor = 32512;

}  // namespace

// ---- The pool ----

TileBinding* CMJGame2::Binding(int index) {
    return index >= 1 && index < MJ_BINDINGS ? &m_bindings[index] : nullptr;
}

TileRecord* CMJGame2::GetTileRecord(int kind, int position, int index) {
    const bool positionOk = position >= 0 && position < MJ_POSITIONS;
    switch (kind) {
        case TILE_KIND_WALL:
            return index >= 0 && index < MJ_WALL_RECORDS ? &m_wall[index] : nullptr;
        case TILE_KIND_HAND:
        case TILE_KIND_LYING:
            return positionOk && index >= 0 && index < MJ_HAND_RECORDS ? &m_hands[position][index]
                                                                       : nullptr;
        case TILE_KIND_FLOWER:
            return positionOk && index >= 0 && index < MJ_FLOWER_RECORDS
                       ? &m_flowers[position][index]
                       : nullptr;
        case TILE_KIND_DISCARD:
            return positionOk && index >= 0 && index < MJ_DISCARD_RECORDS
                       ? &m_discards[position][index]
                       : nullptr;
        case TILE_KIND_THROWN:
            return positionOk ? &m_thrown[position] : nullptr;
        default:
            return nullptr;
    }
}

int CMJGame2::AllocBinding() {
    for (int i = 1; i < MJ_BINDINGS; ++i) {
        if (m_bindings[i].kind == TILE_KIND_NONE) return i;
    }
    Log("实体请求错误，已无空闲实体!");
    return 0;
}

int CMJGame2::AllocTileControl() {
    // Free: no bound entity, and no binding holds it (a control whose binding failed to bind
    // it must not serve a second tile).
    bool held[MJ_TILE_CONTROLS] = {};
    for (const TileBinding& b : m_bindings) {
        if (b.kind != TILE_KIND_NONE && b.control > 0 && b.control < MJ_TILE_CONTROLS)
            held[b.control] = true;
    }
    for (int i = 1; i < MJ_TILE_CONTROLS; ++i) {
        if (m_tileControls[i] && !m_tileControls[i]->entity && !held[i]) return i;
    }
    Log("控件请求错误，已无空闲实体!");
    return 0;
}

// The tile control of a binding, or null.
static ControlRecord* BindingControl(CMJGame2* game, const TileBinding* binding) {
    if (!binding || binding->control < 1 || binding->control >= MJ_TILE_CONTROLS) return nullptr;
    return game->m_tileControls[binding->control];
}

// Unbinds a binding's tile control, only while the control serves that binding.
static void DetachControl(CMJGame2* game, TileBinding* binding) {
    ControlRecord* control = BindingControl(game, binding);
    if (control && (control->userData == binding || !control->userData)) {
        game->UnbindControl(control->controlId);
        control->userData = nullptr;
    }
    binding->control = 0;
}

void CMJGame2::ReleaseBinding(TileRecord* record, TileBinding* binding) {
    if (record) record->nObject = 0;
    if (!binding) return;
    binding->kind = TILE_KIND_NONE;
    binding->tile = TILE_UNKNOWN;
    if (binding->entity) {
        binding->entity->SetAlpha(1.0);
        binding->entity->SetBackColor(kKeyColor);
        ShowObject(binding->entity, 0);
    }
    DetachControl(this, binding);
}

void CMJGame2::ReleaseRecordBinding(TileRecord* record) {
    if (record && record->nObject) ReleaseBinding(record, Binding(record->nObject));
}

void CMJGame2::ReleaseAllRecordBindings() {
    for (int i = 1; i < MJ_BINDINGS; ++i) {
        TileBinding& b = m_bindings[i];
        if (b.kind == TILE_KIND_NONE) continue;
        ReleaseBinding(GetTileRecord(b.kind, b.position, b.index), &b);
    }
}

void CMJGame2::ValidateBindings() {
    for (int i = 1; i < MJ_BINDINGS; ++i) {
        TileBinding& b = m_bindings[i];
        if (b.kind == TILE_KIND_NONE) continue;
        TileRecord* r = GetTileRecord(b.kind, b.position, b.index);
        const bool stale = !r || !r->bUsed || (b.kind == TILE_KIND_HAND && r->nMeld) ||
                           (b.kind == TILE_KIND_LYING && !r->nMeld && r->bStanding) ||
                           (b.kind == TILE_KIND_HAND && !r->bStanding) || r->nFace != b.face ||
                           r->nDirection != b.direction || r->nTile != b.tile ||
                           r->bDisabled != b.disabled || r->nPosition != b.position ||
                           r->bRaised != b.raised;
        if (stale) {
            ReleaseBinding(r, &b);
        } else if (r->nObject != i) {
            char line[128];
            std::snprintf(line, sizeof line,
                          "麻将实体绑定错误，一个重复的可用绑定:mj->nObject:%d,i:%d\r\n",
                          r->nObject, i);
            Log(line);
        }
    }
}

void CMJGame2::ReleaseAllBindings() {
    for (int i = 0; i < MJ_BINDINGS; ++i) {
        TileBinding& b = m_bindings[i];
        DetachControl(this, &b);
        b.tile = TILE_UNKNOWN;
        b.kind = TILE_KIND_NONE;
        if (b.entity) ShowObject(b.entity, 0);
    }
}

void CMJGame2::RebindTiles(int kind) {
    const bool all = kind == TILE_KIND_ALL;
    if (all) RefreshBackground();
    if (kind == TILE_KIND_WALL || all) BindWall();
    for (int chair = 0; chair < m_nPlayerCount; ++chair) {
        const int p = PositionFromChair(chair);
        if (p < 0) continue;
        if (kind == TILE_KIND_HAND || all) BindHandTiles(p);
        if (kind == TILE_KIND_DISCARD || all) BindDiscards(p);
        if (kind == TILE_KIND_FLOWER || all) BindFlowers(p);
        if (kind == TILE_KIND_THROWN || all) BindThrownTile(p);
    }
    if (all) {
        ShowClock();
        for (int chair = 0; chair < m_nPlayerCount; ++chair) {
            const int p = PositionFromChair(chair);
            if (p >= 0) DrawSeatText(p);
        }
    }
    const int n = GetTotalTiles() < MJ_BINDINGS ? GetTotalTiles() : MJ_BINDINGS;
    for (int i = 0; i < n; ++i) {
        const TileBinding& b = m_bindings[i];
        if (b.entity && b.kind != TILE_KIND_NONE && (all || b.kind == kind)) b.entity->Refresh();
    }
}

// ---- Tile-control events ----

void CMJGame2::SetTileControlEvents(TileBinding* binding) {
    if (!binding) {
        Log("麻将牌控件设置错误，一个为空的麻将结构!");
        return;
    }
    ControlRecord* control = BindingControl(this, binding);
    if (!control) {
        Log("麻将牌控件设置错误，麻将控件未绑定!");
        return;
    }
    control->userData = binding;
    if (IsLooker()) {
        SetControlEvent(control, CE_ENTER, MJEV_LOOKER_ENTER);
        SetControlEvent(control, CE_LEAVE, MJEV_LOOKER_LEAVE);
        return;
    }
    SetControlEvent(control, CE_ENTER, MJEV_TILE_ENTER);
    SetControlEvent(control, CE_LEAVE, MJEV_TILE_LEAVE);
    SetControlEvent(control, CE_RBUTTONDOWN, MJEV_RIGHT_DOWN);
    SetControlEvent(control, CE_RBUTTONUP, MJEV_RIGHT_UP);
    SetControlEvent(control, CE_RDRAG, MJEV_RIGHT_DRAG);
    if (QE_GetPointTo() != 6) {
        SetControlEvent(control, CE_CLICK, 0);
        return;
    }
    switch (GetInputState()) {
        case INPUT_CHI:
            SetControlEvent(control, CE_CLICK, MJEV_CLICK_CHI);
            break;
        case INPUT_PENG_WAIT:
            SetControlEvent(control, CE_CLICK, MJEV_CLICK_STATE1);
            break;
        case INPUT_GANG:
            SetControlEvent(control, CE_CLICK, MJEV_CLICK_GANG);
            break;
        case INPUT_NONE:
            if (HasCaughtTile(3)) SetControlEvent(control, CE_CLICK, MJEV_CLICK_TILE);
            break;
        default:  // waiting for a hu, or choosing a tail tile: no click
            SetControlEvent(control, CE_CLICK, 0);
            break;
    }
}

void CMJGame2::ApplyTileControlEvents() {
    if (IsLooker()) return;
    for (int i = 1; i < MJ_TILE_CONTROLS; ++i) {
        ControlRecord* control = m_tileControls[i];
        if (control && control->entity)
            SetTileControlEvents(static_cast<TileBinding*>(control->userData));
    }
}

void CMJGame2::SetBarButtonLook(ControlRecord* control, bool on) {
    if (!control) return;
    auto* image = dynamic_cast<ImageEntity*>(control->entity);
    if (control->entity) {
        control->entity->SetAlpha(on ? 0.8 : 0.3);
        if (image) image->SetBackColor(on ? 255 : kKeyColor);
        control->entity->Refresh();
    }
    if (!on) {
        for (std::uint32_t slot = CE_ENTER; slot <= CE_LBUTTONUP; ++slot)
            SetControlEvent(control, slot, 0);
        SetControlEvent(control, CE_CLICK, 0);
        return;
    }
    SetControlEvent(control, CE_ENTER, MJEV_BUTTON_ENTER);
    for (std::uint32_t slot : {CE_LEAVE, CE_LBUTTONDOWN, CE_LBUTTONUP})
        SetControlSystemEvent(control, slot, SYSCMD_LOOK_BASE);
    SetControlEvent(control, CE_CLICK, SYSCMD_CLICK);
}

void CMJGame2::ShowButtonTip(const char* text) {
    PlaneEntity* board = m_pTooltip;
    if (!board || !board->Canvas()) return;
    const int w = board->Canvas()->width;
    const int h = board->Canvas()->height;
    board->SetAlpha(0.0);
    ShowObject(board, 1);
    POINT mouse{};
    GetMousePos(&mouse);
    MoveObject(board, mouse.x, mouse.y - h / 2);
    board->Clear();
    ImageFrame frame{};
    GetImageFrame(&frame, m_pictures[PIC_NOTE_BOARD], 0);
    // The board's picture fills the plane from its top-left corner.
    board->DrawImage(0, 0, frame, w, h, 0.0, 1.0, kKeyColor);
    board->SetColor(0xFF0000);
    board->DrawText(w / 4, h / 4, text ? text : "");
    StartFade(board, 0.15, 0.8, 0, 0, 0, nullptr, 0, 0);
}

// ---- Routing ----

std::uint32_t CMJGame2::OnGameEvent(EventRecord event) {
    const std::uint32_t code = event.code;
    if (code >= MJEV_OTHER_FIRST && code <= MJEV_LAST) return OnControl210039(code, event);
    if (code >= MJEV_BAR_FIRST && code <= MJEV_BAR_LAST) return OnBarCommand(code, event);
    if (code >= MJEV_FIRST && code <= MJEV_FIRST + 8) return OnControl210001(code, event);
    if (code >= MJEV_TILE_CONTROL_FIRST && code <= MJEV_TILE_CONTROL_LAST)
        return OnControl210010(code, event);
    return OnOtherControlEvent(event);
}

std::uint32_t CMJGame2::OnOtherControlEvent(EventRecord /*event*/) {
    return 1;
}

std::uint32_t CMJGame2::OnControl210010(std::uint32_t code, EventRecord event) {
    auto* state = static_cast<const MouseState*>(event.param);
    if (!state) return 1;
    ControlRecord* control = GetEngineCore()->FindControl(state->hoveredControl);
    if (!control || !control->entity) return 1;
    auto* binding = static_cast<TileBinding*>(control->userData);
    if (!binding || binding->kind == TILE_KIND_NONE) return 1;
    TileRecord* record = GetTileRecord(binding->kind, binding->position, binding->index);
    if (!record) return 1;
    Entity* entity = control->entity;
    switch (code) {
        case MJEV_LOOKER_ENTER:
            entity->SetAlpha(0.8);
            SetCursor(kHandCursor);
            PlaySound(29100, 0x11);
            break;
        case MJEV_LOOKER_LEAVE:
            entity->SetAlpha(1.0);
            SetCursor(kArrowCursor);
            break;
        case MJEV_TILE_ENTER:
            if (binding->raised != 1 && !binding->disabled)
                MoveObject(entity, entity->GetX(), GetRaisedTileY());
            entity->Refresh();
            SetCursor(kHandCursor);
            PlaySound(29100, 0x11);
            break;
        case MJEV_TILE_LEAVE:
            if (binding->raised != 1) MoveObject(entity, entity->GetX(), GetLoweredTileY());
            entity->Refresh();
            SetCursor(kArrowCursor);
            PlaySound(29100, 0x11);
            break;
        case MJEV_CLICK_STATE1:
            OnStateOneClick(record, binding);
            break;
        case MJEV_CLICK_GANG:
            OnGangChoiceClick(record, binding);
            break;
        case MJEV_CLICK_CHI:
            OnChiChoiceClick(record, binding);
            break;
        case MJEV_CLICK_TILE:
            OnTileClick(record, binding);
            break;
        case MJEV_RIGHT_DOWN:
            OnHandRightDown(record, binding);
            break;
        case MJEV_RIGHT_DRAG:
            OnHandRightDrag(record, binding);
            break;
        case MJEV_RIGHT_UP:
            OnHandRightUp(record, binding);
            break;
        default:
            break;
    }
    return 1;
}

std::uint32_t CMJGame2::OnBarCommand(std::uint32_t code, EventRecord event) {
    if (code != MJEV_BUTTON_ENTER) m_nAutoPlay = 0;
    switch (code) {
        case MJEV_START:
            OnStart();
            break;
        case MJEV_ASK_KANPAI:
            AskKanpai();
            break;
        case MJEV_CHI:
            OnChi();
            break;
        case MJEV_PENG:
            OnPeng();
            break;
        case MJEV_GANG:
            OnGang();
            break;
        case MJEV_HU:
            OnHu();
            break;
        case MJEV_PASS:
            OnPass();
            break;
        case MJEV_MUSIC:
            ToggleMusic();
            break;
        case MJEV_SKIN:
            NextSkin();
            break;
        case MJEV_SORT:
            SortHandCommand();
            break;
        case MJEV_AUTOPLAY:
        case MJEV_AUTOPLAY_CLICK:
        case MJEV_AUTOPLAY_RIGHT:
            ToggleAutoPlay();
            break;
        case MJEV_BUTTON_ENTER: {
            PlaySound(29011, 1);
            auto* state = static_cast<const MouseState*>(event.param);
            ControlRecord* control =
                state ? GetEngineCore()->FindControl(state->hoveredControl) : nullptr;
            if (control && control->entity) control->entity->SetAlpha(1.0);
            break;
        }
        case MJEV_SCREENSHOT:
            TakeScreenshot();
            break;
        default:
            break;
    }
    return 1;
}

namespace {

// The block of a replacement tile (int 1 the tile, int 2 its wall place, int 3 the claim bits).
bool ReadReplacement(const EventRecord& event, int total, int* tile, int* place, int* bits,
                     CMJGame2* game) {
    if (!event.param || EventParamSize(event.param) < 4 * sizeof(std::int32_t)) {
        game->Log("补牌事件错误：没有数据");
        return false;
    }
    const auto* words = static_cast<const std::int32_t*>(event.param);
    *tile = words[1];
    *place = words[2];
    *bits = words[3];
    if (*tile < 0 || *tile > rules::kMaxTileId || *place < 0 || *place >= total) {
        char line[96];
        std::snprintf(line, sizeof line, "补牌事件错误：牌%d，牌墙位置%d", *tile, *place);
        game->Log(line);
        return false;
    }
    return true;
}

// A step of the deal: the seat it shows (-1 for none) and the hand it deals
// (CMJGame2::GetHandSerial when the step was made).
struct DealStep {
    std::int32_t position;
    std::uint32_t hand;
};

// The position carried by a deal step, or -1.
int EventPosition(const EventRecord& event) {
    if (!event.param || EventParamSize(event.param) < sizeof(DealStep)) return -1;
    const int p = static_cast<const DealStep*>(event.param)->position;
    return p >= 0 && p < MJ_POSITIONS ? p : -1;
}

bool IsDealStep(std::uint32_t code) {
    return code == MJEV_DICE_DONE || code == MJEV_HAND_BOUND || code == MJEV_DEAL_DONE ||
           code == MJEV_FLOWERS_BOUND || code == MJEV_FINISH_DEAL;
}

}  // namespace

void* CMJGame2::NewDealStep(int position) {
    auto* step = static_cast<DealStep*>(NewEventParam(sizeof(DealStep)));
    step->position = position;
    step->hand = m_nHandSerial;
    return step;
}

bool CMJGame2::IsStepOfPlayedHand(const EventRecord& event) const {
    return event.param && EventParamSize(event.param) >= sizeof(DealStep) &&
           static_cast<const DealStep*>(event.param)->hand == m_nHandSerial;
}

std::uint32_t CMJGame2::OnControl210001(std::uint32_t code, EventRecord event) {
    if (IsDealStep(code) && !IsStepOfPlayedHand(event)) {
        FileLogPrintf("table: a step (%u) of the deal of a hand that has ended is dropped", code);
        return 1;
    }
    switch (code) {
        case MJEV_DICE_DONE:
            RunHandOperation();
            break;
        case MJEV_HAND_BOUND:
            if (const int p = EventPosition(event); p >= 0) OnHandBound(p);
            break;
        case MJEV_DEAL_DONE:
            ScheduleFlowerReplays();
            break;
        case MJEV_FLOWERS_BOUND:
            if (const int p = EventPosition(event); p >= 0) OnFlowerBound(p);
            break;
        case MJEV_FINISH_DEAL:
            FinishDeal();
            break;
        case MJEV_GANG_TILE:
        case MJEV_FLOWER_TILE: {
            int tile = 0, place = 0, bits = 0;
            const int total = GetTotalTiles() < MJ_WALL_RECORDS ? GetTotalTiles() : MJ_WALL_RECORDS;
            if (!ReadReplacement(event, total, &tile, &place, &bits, this)) break;
            TileRecord& caught = m_hands[3][0];
            if (code == MJEV_FLOWER_TILE) {
                caught.nTile = tile;
                caught.bStanding = 1;
            }
            if (IsJokerTile(caught.nTile) && HasJokers()) FlashJokerTile();
            caught.bUsed = 1;
            m_wall[place].bUsed = 0;
            BindWall();
            if (MarkSelectableTiles() == 0) {
                BeforeFindSelfGang();
                FindSelfGang();
                SetSelfHuOption(bits);
            }
            BindHandTiles(3);
            break;
        }
        default:
            break;
    }
    return 1;
}

std::uint32_t CMJGame2::OnControl210039(std::uint32_t code, EventRecord event) {
    switch (code) {
        case MJEV_CLOCK_STEP:
            // The step list belongs to the clock's apply, which frees it when it ends.
            QE_Moveing(static_cast<int*>(event.param));
            return 0;
        case MJEV_SYSBAR_IN:
            if (m_pSysBar && m_pSysBarArrow) {
                Entity* bar = m_pSysBar->GetFrameEntity();
                if (bar && bar->IsVisible()) {
                    const int firstWidth = m_barFrames[1] && m_barFrames[1]->count
                                               ? m_barFrames[1]->items[0].width
                                               : 0;
                    MoveObject(m_pSysBarArrow, firstWidth / 2, bar->GetY());
                    ShowObject(m_pSysBarArrow, 1);
                }
            }
            break;
        case MJEV_SYSBAR_ENTER:
        case MJEV_SYSBAR_MOVE:
        case MJEV_MOUSE_LEAVE: {
            if (code == MJEV_MOUSE_LEAVE) SetCursor(kArrowCursor);
            Entity* bar = m_pSysBar ? m_pSysBar->GetFrameEntity() : nullptr;
            if (!bar) break;
            const bool over = IsMouseOver(bar);
            if (code == MJEV_SYSBAR_ENTER && over && !m_bSysBarOut) SlideSystemBarOut();
            // The bar's own leave comes only when the pointer leaves it from its frame: one that
            // leaves it from a button (the auto-play button just clicked, say) leaves that
            // button only, so every leave looks whether the pointer is still over the bar.
            if (code != MJEV_SYSBAR_ENTER && !over && m_bSysBarOut) SlideSystemBarIn();
            break;
        }
        case MJEV_BUTTON_HOVER:
            ShowButtonTip(static_cast<const char*>(event.param));
            return 0;
        case MJEV_BUTTON_HOVER_MOVE:
            if (m_pTooltip) ShowObject(m_pTooltip, 0);
            return 0;
        case MJEV_CATCH_DONE:
            if (m_pFlyingTile) {
                ShowObject(m_pFlyingTile, 0);
                m_pFlyingTile->Refresh();
            }
            BindHandTiles(3);
            if (IsJokerTile(m_hands[3][0].nTile) && HasJokers()) FlashJokerTile();
            break;
        case MJEV_THROW_DONE:
            if (m_pFlyingTile) ShowObject(m_pFlyingTile, 0);
            BindThrownTile(3);
            PlayVoiceNumber(3, m_thrown[3].nTile);
            BindHandTiles(3);
            break;
        case MJEV_SORT_DONE:
            SortHand(&m_hands[3][0], HasCaughtTile(3) ? 0 : 1, GetLastHandIndex(3));
            BindHandTiles(3);
            if (m_pSortHint) StartFade(m_pSortHint, -0.05, 0.0, m_dwSortGroup, 0, 0, nullptr, 0, 0);
            break;
        case MJEV_REBIND_OWN:
            BindHandTiles(3);
            break;
        case MJEV_JOKER_FLASH_DONE:
            ReleaseRecordBinding(&m_hands[3][0]);
            BindHandTiles(3);
            return 0;
        default:
            break;
    }
    return 1;
}

// ---- Clicks and drags on the own tiles ----

void CMJGame2::OnTileClick(TileRecord* record, TileBinding* binding) {
    if (IsLooker()) return;
    m_nAutoPlay = 0;
    if (!record || !binding || record->bDisabled) return;
    if (IsFlowerTile(binding->tile)) {
        ReplaceFlower(binding->index);
    } else {
        ThrowTile(binding->index);
    }
}

void CMJGame2::OnStateOneClick(TileRecord* /*record*/, TileBinding* /*binding*/) {}

namespace {

// Raises or lowers a chosen tile; the number of own tiles raised afterwards and the first.
int ToggleRaised(CMJGame2* game, TileRecord* record, TileBinding* binding, int* firstRaised) {
    record->bRaised = record->bRaised ? 0 : 1;
    binding->raised = record->bRaised;
    if (binding->entity)
        game->MoveObject(binding->entity, binding->entity->GetX(),
                         record->bRaised ? game->GetRaisedTileY() : game->GetLoweredTileY());
    int raised[MJ_TILE_LIST];
    for (int& id : raised)
        id = -1;
    const int count = game->CollectRaisedTiles(raised);
    *firstRaised = raised[0];
    return count;
}

}  // namespace

void CMJGame2::OnChiChoiceClick(TileRecord* record, TileBinding* binding) {
    if (IsLooker() || !record || !binding || record->bDisabled) return;
    int first = -1;
    if (ToggleRaised(this, record, binding, &first) == 2) DoChi();
}

void CMJGame2::OnGangChoiceClick(TileRecord* record, TileBinding* binding) {
    if (IsLooker() || !record || !binding || record->bDisabled) return;
    int tile = -1;
    if (ToggleRaised(this, record, binding, &tile) != 1 || tile < 0) return;
    int others[4] = {-1, -1, -1, -1};
    GetOtherFaceTileIds(tile, others);
    const int index = FindHandTile(3, others[0]);
    const TileRecord* holder = HandRecord(3, index);
    if (!holder) return;
    if (holder->nMeld == MELD_NONE) {
        DoSelfGang(tile);
    } else if (holder->nMeld == MELD_PENG) {
        DoAnnouncedGang(tile);
    }
}

namespace {

bool MayDrag(CMJGame2* game, const TileRecord* record, const TileBinding* binding) {
    return !game->IsLooker() && game->GetInputState() == INPUT_NONE && record && binding &&
           !record->bDisabled && !binding->disabled;
}

}  // namespace

void CMJGame2::OnHandRightDown(TileRecord* record, TileBinding* binding) {
    if (!MayDrag(this, record, binding) || m_drag.dragging || HasMarkedHandTile()) return;
    RECT area{};
    GetHandRect(3, &area);
    POINT mouse{};
    GetMousePos(&mouse);
    m_drag.binding = static_cast<int>(binding - m_bindings);
    m_drag.record = binding->index;
    m_drag.tile = record->nTile;
    m_drag.flash = record->bFlash;
    m_drag.areaLeft = area.left;
    m_drag.grabOffset = mouse.x - record->nX - area.left;
    m_drag.startX = record->nX;
    m_drag.startY = record->nY;
    m_drag.savedZ = record->nZ;
    m_drag.dragging = 1;
    m_drag.dropped = 0;
    if (binding->entity) {
        binding->entity->SetZ(2900);
        binding->entity->Refresh();
    }
}

void CMJGame2::OnHandRightDrag(TileRecord* record, TileBinding* binding) {
    if (!MayDrag(this, record, binding) || !m_drag.dragging) return;
    if (static_cast<int>(binding - m_bindings) != m_drag.binding) {
        ResetOwnTilePositions();
        m_drag.dragging = 0;
        m_drag.dropped = 1;
        return;
    }
    RECT area{};
    GetHandRect(3, &area);
    POINT mouse{};
    GetMousePos(&mouse);
    const bool inside = mouse.x >= area.left && mouse.x < area.right && mouse.y >= area.top &&
                        mouse.y < area.bottom;
    if (!inside) {
        OnHandRightUp(record, binding);
        return;
    }
    if (Entity* entity = binding->entity) {
        MoveObject(entity, mouse.x - m_drag.grabOffset + entity->GetWidth() / 2, entity->GetY());
        entity->Refresh();
    }
}

void CMJGame2::OnHandRightUp(TileRecord* record, TileBinding* binding) {
    if (!MayDrag(this, record, binding) || !m_drag.dragging) return;
    RECT area{};
    GetHandRect(3, &area);
    int target = -1;
    if (Entity* entity = binding->entity) {
        entity->SetZ(m_drag.savedZ);
        target = HitTestOwnColumn(entity->GetX() - area.left, entity->GetY() - area.top);
    }
    DropDraggedTile(target);
    m_drag.dragging = 0;
    m_drag.dropped = 1;
}

// ---- Seat texts and marks ----

namespace {

// A point beyond one edge of a hand area, centred along that edge: the outer edge (away from
// the table's centre) or the inner one.
POINT BeyondEdge(const RECT& r, int position, int distance, bool outer) {
    const int midX = (r.left + r.right) / 2;
    const int midY = (r.top + r.bottom) / 2;
    switch (position) {
        case 0:
            return outer ? POINT{r.left - distance, midY} : POINT{r.right + distance, midY};
        case 1:
            return outer ? POINT{midX, r.top - distance} : POINT{midX, r.bottom + distance};
        case 2:
            return outer ? POINT{r.right + distance, midY} : POINT{r.left - distance, midY};
        default:
            return outer ? POINT{midX, r.bottom + distance} : POINT{midX, r.top - distance};
    }
}

}  // namespace

std::string CMJGame2::GetSeatName(int position) {
    CMJGameApp* app = App();
    const SeatRecord* seat = app ? app->GetSeatPanel()->Seat(position) : nullptr;
    if (!seat) return {};
    return std::string(seat->name, strnlen(seat->name, sizeof seat->name));
}

int CMJGame2::GetSeatNameWidth(int position) {
    // The renderer draws a byte of the name in half the font's size.
    return static_cast<int>(GetSeatName(position).size()) * GetFontSize() / 2;
}

SIZE CMJGame2::GetWindDiscSize() {
    ImageRecord winds{};
    GetImageRecord(&winds, m_pictures[PIC_WINDS]);
    if (winds.width < 4 || winds.frameHeight < 1) return CMJGame::GetWindDiscSize();
    return SIZE{winds.width / 4, winds.frameHeight};
}

int CMJGame2::GetMarksBefore(int position) {
    const bool valid = position >= 0 && position < MJ_POSITIONS;
    const Entity* plane = valid ? m_seats[position].textPlane : nullptr;
    const Entity* mark = valid ? m_seats[position].marks[0] : nullptr;
    if (!plane || !mark) return kDefaultSeatPlaneWidth / 2 - kFirstMarkX + (kMarkSize + 1) / 2;
    // The marks move with their plane (turned beside the side hands): the first mark's distance
    // from the plane's centre along the name's line, and its half size.
    const bool column = position == 0 || position == 2;
    const int along =
        column ? std::abs(mark->GetY() - plane->GetY()) : std::abs(mark->GetX() - plane->GetX());
    return along + (std::max(mark->GetWidth(), mark->GetHeight()) + 1) / 2;
}

void CMJGame2::DrawSeatText(int position) {
    if (position < 0 || position >= MJ_POSITIONS) return;
    PlaneEntity* plane = m_seats[position].textPlane;
    if (!plane || !plane->Canvas()) return;
    const std::string text = GetSeatName(position);
    plane->Clear();
    plane->SetTextRenderer(GetTextRenderer(), 1);
    plane->SetColor(m_seats[position].banker ? 0x00FFFF : 0xFFFFFF);
    // Centred on the plane.
    const int w = plane->Canvas()->width;
    const int h = plane->Canvas()->height;
    const int textWidth = GetSeatNameWidth(position);
    const int textLeft = (w - textWidth) / 2;
    const int textTop = (h - GetFontSize()) / 2;
    plane->DrawText(textLeft, textTop, text.c_str());
    // The turn's frame around the name only: framing the whole plane ran through the wind disc
    // beside the name and past the view's edge.
    if (position == m_nTurnMarked) {
        const int left = textLeft - kTurnFramePad, top = textTop - kTurnFramePad;
        const int right = textLeft + textWidth + kTurnFramePad - 1;
        const int bottom = textTop + GetFontSize() + kTurnFramePad - 1;
        plane->SetColor(kTurnFrame);
        plane->DrawRect(left, top, right, bottom, 0);
    }
    const POINT at = GetSeatTextPoint(position);
    MoveObject(plane, at.x, at.y);
    ImageEntity* const* marks = m_seats[position].marks;
    if (IsSmallScreen() && GetWallCount() != 3) {
        // The small table's marks stand in the seat's corner, not on the name's line.
        KeepInView(plane, {});
        if (marks[0]) {
            const POINT corner = GetSmallMarkPoint(position);
            const int dx = corner.x - marks[0]->GetX(), dy = corner.y - marks[0]->GetY();
            for (int i = 0; i < MJ_SEAT_MARKS; ++i)
                if (marks[i]) MoveObject(marks[i], marks[i]->GetX() + dx, marks[i]->GetY() + dy);
        }
    } else {
        KeepInView(plane, std::vector<Entity*>(marks, marks + MJ_SEAT_MARKS));
    }
    ShowSeatMarks(position);
    ShowObject(plane, 1);
}

POINT CMJGame2::GetSeatTextPoint(int position) {
    RECT area{};
    GetHandRect(position, &area);
    POINT at = BeyondEdge(area, position, 25, true);
    if (!IsSmallScreen()) return at;
    // The small table has no room outside its hands: the name stands on the table's side of the
    // hand, its frame kNameGap clear of the hand and of what stands beside it.
    const int framed = kNameGap + kTurnFramePad;
    const int halfText = (GetSeatNameWidth(position) + 1) / 2;
    at = BeyondEdge(area, position, framed + GetFontSize() / 2, false);
    RECT discards{};
    GetDiscardRect(position, &discards);
    if (GetWallCount() != 3) {
        // Four walls: each name beside its discards, at the end away from their start (where
        // the seat's wind disc, thrown tile and marks stand, GetSmallCornerPlaces and
        // GetSmallMarkPoint): the side seats' in the strip between the hand and the discards,
        // the top and the own seat's in the row between the hand and the discards.
        // The side seats' names stand across the middle of their strip (24 and 23 pixels for a
        // frame of 20), a pixel clear of the discards: the engine turns their planes by nearest
        // pixels and draws the plane's middle line twice, so the turned frame is 21 pixels
        // across and stands a pixel further right (the left seat's) or left (the right seat's)
        // than the plane's middle says.
        switch (position) {
            case 0:
                at.x = (area.right + discards.left) / 2 - 1;
                at.y = discards.bottom - framed - halfText;
                break;
            case 1:
                at.x = discards.left + framed + halfText;
                break;
            case 2:
                at.x = (discards.right + area.left + 1) / 2;
                at.y = discards.top + framed + halfText;
                break;
            default:
                at.x = discards.right - framed - halfText;
                break;
        }
        return at;
    }
    // Three walls: the side seats' names beside their wind discs (along the hand, away from the
    // seat's flowers, the marks between the disc and the name), the top seat's before its
    // discards' start, the own name after its discards' end.
    const int marksBefore = GetMarksBefore(position);
    const POINT disc = GetSeatMarkPoint(position);
    const int halfDisc = (GetWindDiscSize().cy + 1) / 2;
    switch (position) {
        case 0:
            at.y = disc.y + halfDisc + kNameGap + marksBefore;
            break;
        case 1:
            at.x = discards.left - framed - halfText;
            break;
        case 2:
            at.y = disc.y - halfDisc - kNameGap - marksBefore;
            break;
        default:
            at.x = discards.right + kNameGap + marksBefore;
            break;
    }
    return at;
}

void CMJGame2::KeepInView(Entity* entity, const std::vector<Entity*>& linked) {
    if (!entity) return;
    // The entity's rectangle (turned with it) and those of the entities that move with it.
    RECT all{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    auto add = [&all](const Entity* e) {
        int w = e->GetWidth();
        int h = e->GetHeight();
        const int angle = static_cast<int>(e->GetAngle()) % 180;
        if (angle == 90) std::swap(w, h);
        all.left = std::min<LONG>(all.left, e->GetX() - (w + 1) / 2);
        all.top = std::min<LONG>(all.top, e->GetY() - (h + 1) / 2);
        all.right = std::max<LONG>(all.right, e->GetX() + (w + 1) / 2);
        all.bottom = std::max<LONG>(all.bottom, e->GetY() + (h + 1) / 2);
    };
    add(entity);
    for (const Entity* e : linked) {
        if (e) add(e);
    }
    const int w = GetWorldWidth();
    const int h = GetWorldHeight();
    const int dx = all.left < 0 ? -all.left : (all.right > w ? w - all.right : 0);
    const int dy = all.top < 0 ? -all.top : (all.bottom > h ? h - all.bottom : 0);
    if (dx || dy) MoveObject(entity, entity->GetX() + dx, entity->GetY() + dy);
}

void CMJGame2::GetSmallCornerPlaces(int position, POINT* disc, RECT* thrown) {
    if (position < 0 || position >= MJ_POSITIONS) return;
    // Each seat's corner lies past its discards' start (the first discard's end), between its
    // hand and the next seat's: the left seat's above its discards, the top seat's right of
    // them, the right seat's below and the own seat's left of them. The seat's flowers line
    // the corner's hand side; the disc and the thrown tile stand beside each other in the rest,
    // the thrown tile nearer the discards along a side hand, and the disc nearer the discards
    // across the top and the own row (whose corners are too low for the flowers and these two
    // one above the other: there the disc keeps clear of up to one flower, and a thrown tile
    // lies over the flowers' edge while it is shown).
    RECT discards[MJ_POSITIONS]{}, walls[MJ_POSITIONS]{};
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        GetDiscardRect(p, &discards[p]);
        GetWallRect(p, &walls[p]);
    }
    RECT flowers{};
    GetFlowerAreaRect(position, &flowers);
    RECT tile{};
    CMJGame::GetThrownTileRect(position, &tile);
    const int tw = tile.right - tile.left, th = tile.bottom - tile.top;
    const SIZE size = GetWindDiscSize();
    const int halfW = (size.cx + 1) / 2, halfH = (size.cy + 1) / 2;
    constexpr int g = kNameGap;
    POINT at{};
    switch (position) {
        case 0: {
            // The column between the seat's flowers and its wall, down to its discards.
            const int left = flowers.right, right = walls[0].left;
            tile.left = (left + right - tw) / 2;
            tile.top = discards[0].top - g - th;
            at = POINT{std::max((left + right) / 2, left + halfW), int(tile.top) - g - halfH};
            break;
        }
        case 2: {
            const int left = walls[2].right, right = flowers.left;
            tile.left = (left + right - tw) / 2;
            tile.top = discards[2].bottom + g;
            at = POINT{std::min((left + right) / 2, right - halfW), int(tile.top) + th + g + halfH};
            break;
        }
        case 1: {
            // The row below the seat's flowers, down to the right seat's discards and wall.
            const int bottom = std::min(discards[2].top, walls[2].top) - g;
            at = POINT{std::max(discards[1].right, walls[1].right) + g + halfW, bottom - halfH};
            tile.left = at.x + halfW + g;
            tile.top = bottom - th;
            break;
        }
        default: {
            const int top = std::max({discards[0].bottom, walls[0].bottom, walls[3].bottom}) + g;
            at = POINT{discards[3].left - g - halfW, top + halfH};
            tile.left = at.x - halfW - g - tw;
            tile.top = top;
            break;
        }
    }
    tile.right = tile.left + tw;
    tile.bottom = tile.top + th;
    if (disc) *disc = at;
    if (thrown) *thrown = tile;
}

POINT CMJGame2::GetSmallMarkPoint(int position) {
    if (position < 0 || position >= MJ_POSITIONS) return POINT{};
    // The rows and strips beside the small table's names are narrower than a mark (24 to 27
    // pixels): the first mark stands in the seat's corner instead (GetSmallCornerPlaces), where
    // the disc and the thrown tile leave it room. The side seats': at their discards' start,
    // between the hand and the thrown tile; the top seat's: past its hand's end, before the
    // right hand, above its thrown tile; the own seat's: before its thrown tile, between the
    // left hand's end and the own hand (the rows beside the top and the own corners' disc and
    // tile are narrower than a mark too).
    RECT hands[MJ_POSITIONS]{};
    for (int p = 0; p < MJ_POSITIONS; ++p)
        GetHandRect(p, &hands[p]);
    RECT thrown{};
    GetSmallCornerPlaces(position, nullptr, &thrown);
    const int half = (kMarkSize + 1) / 2;
    switch (position) {
        case 0:
            return POINT{int(hands[0].right + thrown.left) / 2, int(thrown.bottom) - half};
        case 1:
            return POINT{int(hands[1].right + hands[2].left) / 2,
                         int(hands[1].top + hands[1].bottom) / 2};
        case 2:
            return POINT{int(thrown.right + hands[2].left) / 2, int(thrown.top) + half};
        default:
            return POINT{int(thrown.left) - kNameGap - half,
                         int(hands[0].bottom + hands[3].top) / 2};
    }
}

void CMJGame2::GetThrownTileRect(int position, RECT* out) {
    if (!out || position < 0 || position >= MJ_POSITIONS) return;
    if (IsSmallScreen() && GetWallCount() != 3) {
        GetSmallCornerPlaces(position, nullptr, out);
        return;
    }
    CMJGame::GetThrownTileRect(position, out);
    // A tile moved past its discards' start may meet its seat's wind disc moved there too: it
    // goes on along the hand past the disc.
    const RECT disc = GetWindDiscRect(GetSeatMarkPoint(position));
    if (WithinGap(*out, disc, kNameGap)) MovePastStart(position, disc, kNameGap, out);
}

RECT CMJGame2::GetWindDiscRect(POINT at) {
    const SIZE size = GetWindDiscSize();
    return RECT{at.x - (size.cx + 1) / 2, at.y - (size.cy + 1) / 2, at.x + (size.cx + 1) / 2,
                at.y + (size.cy + 1) / 2};
}

POINT CMJGame2::GetSeatMarkPoint(int position) {
    RECT area{};
    GetHandRect(position, &area);
    POINT at = BeyondEdge(area, position, kSeatMarkDistance, false);
    if (position < 0 || position >= MJ_POSITIONS) return at;
    if (IsSmallScreen()) {
        // Four walls: in the seat's corner, beside its thrown tile. Three walls: at the hand's
        // middle.
        if (GetWallCount() != 3) GetSmallCornerPlaces(position, &at, nullptr);
        return at;
    }
    // The large table's disc never reaches its seat's discards (the top seat's stand nearer its
    // hand on short views, the side seats' on narrow ones): the disc moves towards the hand
    // (never onto it), and where that is not enough, along the hand to before the discards'
    // start.
    RECT discards{};
    GetDiscardRect(position, &discards);
    const SIZE size = GetWindDiscSize();
    const int halfW = (size.cx + 1) / 2, halfH = (size.cy + 1) / 2;
    const auto covers = [&](POINT p) { return WithinGap(GetWindDiscRect(p), discards, kNameGap); };
    if (!covers(at)) return at;
    switch (position) {
        case 0:
            at.x = std::max<int>(area.right + kNameGap + halfW, discards.left - kNameGap - halfW);
            break;
        case 1:
            at.y = std::max<int>(area.bottom + kNameGap + halfH, discards.top - kNameGap - halfH);
            break;
        case 2:
            at.x = std::min<int>(area.left - kNameGap - halfW, discards.right + kNameGap + halfW);
            break;
        default:
            at.y = std::min<int>(area.top - kNameGap - halfH, discards.bottom + kNameGap + halfH);
            break;
    }
    if (!covers(at)) return at;
    if (position == 1 || position == 3) {
        at.x = discards.left - kNameGap - halfW;
    } else {
        at.y = discards.top - kNameGap - halfH;
    }
    return at;
}

void CMJGame2::SetSeatMark(int position, int code) {
    if (position < 0 || position >= MJ_POSITIONS) return;
    m_seats[position].markCodes[MJ_SEAT_MARKS - 1] = code;
    ShowSeatMarks(position);
}

void CMJGame2::CompactMarks(int position) {
    if (position < 0 || position >= MJ_POSITIONS) return;
    int* codes = m_seats[position].markCodes;
    int n = 0;
    for (int i = 0; i < MJ_SEAT_MARKS; ++i) {
        if (codes[i]) codes[n++] = codes[i];
    }
    for (int i = n; i < MJ_SEAT_MARKS; ++i)
        codes[i] = 0;
}

int CMJGame2::ShowSeatMarks(int position) {
    if (position < 0 || position >= MJ_POSITIONS) return 0;
    CompactMarks(position);
    SeatBlock& seat = m_seats[position];
    int shown = 0;
    for (int i = 0; i < MJ_SEAT_MARKS; ++i) {
        ImageEntity* mark = seat.marks[i];
        if (!mark) continue;
        const int code = seat.markCodes[i];
        // A code outside the table, or of an unused description, shows nothing.
        const SeatMarkDesc* desc = code > 0 && code < MJ_MARK_TABLE && m_markTable[code].used
                                       ? &m_markTable[code]
                                       : nullptr;
        if (desc) {
            mark->Init(desc->imageId, desc->srcX, desc->srcY, desc->width, desc->height, kKeyColor);
            ShowObject(mark, 1);
            ++shown;
        } else {
            ShowObject(mark, 0);
        }
        mark->Refresh();
    }
    return shown;
}

void CMJGame2::PlaceSeatMark(int flag, int x, int y, Entity* entity) {
    if (!entity) return;
    entity->SetSize(kMarkSize, kMarkSize);
    entity->SetPosition(flag ? x + kNextMarkX : x + kFirstMarkX, y + kMarkY);
}

void CMJGame2::OnHandBound(int position) {
    PlaySound(29103, 1);
    BindHandTiles(position);
}

void CMJGame2::OnFlowerBound(int position) {
    BindFlowers(position);
    if (CountFlowers(position) > 0) PlaySound(29103, 5);
}

POINT CMJGame2::GetHuPoint(int position, int w, int h) {
    RECT hand{};
    GetHandRect(position, &hand);
    // The inner edge of what the picture must leave clear: the hand area, and the seat's name
    // where it stands on the table's side of the hand (its text, as DrawSeatText centres it).
    int inner = position == 0   ? hand.right
                : position == 1 ? hand.bottom
                : position == 2 ? hand.left
                                : hand.top;
    const bool across = position == 1 || position == 3;
    PlaneEntity* plane =
        position >= 0 && position < MJ_POSITIONS ? m_seats[position].textPlane : nullptr;
    if (plane && plane->IsVisible()) {
        // Its text is one line of the font (turned beside the left and right hands).
        const int half = GetFontSize() / 2 + 1;
        const int centre = across ? plane->GetY() : plane->GetX();
        switch (position) {
            case 0:
                if (centre > hand.left) inner = std::max(inner, centre + half);
                break;
            case 1:
                if (centre > hand.top) inner = std::max(inner, centre + half);
                break;
            case 2:
                if (centre < hand.right) inner = std::min(inner, centre - half);
                break;
            default:
                if (centre < hand.bottom) inner = std::min(inner, centre - half);
                break;
        }
    }
    // The seat marks' distance, or more for a larger picture.
    const int distance = std::max(kSeatMarkDistance, kHuClearance + (across ? h : w) / 2);
    const int midX = (hand.left + hand.right) / 2;
    const int midY = (hand.top + hand.bottom) / 2;
    switch (position) {
        case 0:
            return POINT{inner + distance, midY};
        case 1:
            return POINT{midX, inner + distance};
        case 2:
            return POINT{inner - distance, midY};
        default:
            return POINT{midX, inner - distance};
    }
}

void CMJGame2::ShowHuEffect(int position) {
    const std::uint32_t huImage = m_pictures[PIC_HU];
    ImageRecord info{};
    GetImageRecord(&info, huImage);
    const int w = info.width > 0 ? info.width : 116;
    const int h = info.frameHeight > 0 ? info.frameHeight : 116;
    const POINT at = GetHuPoint(position, w, h);
    ImageEntity* hu = CreateImage(2, at.x, at.y, huImage, 0, 0, 0, 0, "胡牌", kKeyColor);
    if (hu) {
        hu->SetZ(5000);
        ShowObject(hu, 1);
        StartResize(hu, 1, 1, w, h, 3, 3, NewEventId(), 0, 0, nullptr, 0);
        DeleteLater(hu->GetId());
    }
    // Five waves of ten particles rise from the picture's area and fade out. A particle shows
    // when its wave is due and fades from then on at one fixed pace for every wave (the fade
    // waits in a serial group behind the wave's delay; its period is the step's, not a delay),
    // so the last wave has faded out about 1.8 s after the start (4 x 300 ms + 20 x 30 ms).
    for (int wave = 0; wave < kHuWaves; ++wave) {
        const auto due = static_cast<std::uint32_t>(wave * kHuWaveMs + 1);
        for (int i = 0; i < 10; ++i) {
            const int x = at.x - w / 2 + EngineRand() % w;
            const int y = at.y - h / 2 + EngineRand() % h;
            ImageEntity* p =
                CreateImage(2, x, y, m_pictures[PIC_PARTICLE], 0, 0, 20, 20, "粒子", kKeyColor);
            if (!p) continue;
            p->SetZ(5001);
            ShowObject(p, 0);
            const int speed = 1 + EngineRand() % 30;
            const int step = 1 + EngineRand() % 4;
            const std::uint32_t group = NewEventId();
            StartShowHide(p, 1, group, due, 0, nullptr, 0);
            StartMove(p, group, x, y - 200, speed, step * 10, 0, nullptr, 0);
            const std::uint32_t fade = NewEventId();
            StartTimedEvent(due, 0, nullptr, 0, fade);
            StartFade(p, -kHuFadeStep, 0.0, fade, kHuFadePeriodMs, 0, nullptr, 0, 0);
            DeleteLater(p->GetId());
        }
    }
    PlaySound(29107, 0x11);
}
