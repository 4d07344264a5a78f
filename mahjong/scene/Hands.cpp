// Hands and the caught tile: the concealed hands of the four positions and the extra tile of
// the position on turn (hand record 0). Dealing and loading hands, inserting the caught tile
// into its sorted place, taking tiles out, sorting, dropping a dragged own tile, the marks that
// decide which own tiles can be chosen, and the hit tests on the own hand.
//
// A position's standing tiles are one run, record 0 (the caught tile, when there is one) and
// records 1..k; every operation here keeps to records 0..13 for the hand and never writes a
// meld record (records 14..17 and any record with a meld kind).
#include <algorithm>
#include <cstring>

#include "framework/GameFrameWnd.h"
#include "mahjong/MJGameApp.h"
#include "net/FileLog.h"
#include "rules/TileCodes.h"

namespace {

bool ValidPosition(int position) {
    return position >= 0 && position < MJ_POSITIONS;
}

// A tile of the standing run: in use and standing.
bool Stands(const TileRecord& r) {
    return r.bUsed && r.bStanding;
}

// The own hand's face size: the running layer's metrics, else the GDI table's 42 x 60.
void OwnFaceSize(CMJGame* game, int* w, int* h) {
    if (auto* g2 = dynamic_cast<CMJGame2*>(game)) {
        *w = g2->m_nLargeWidth;
        *h = g2->m_nLargeHeight;
    } else {
        *w = 42;
        *h = 60;
    }
}

// Whether the record may take a hand tile: a hand record that holds no meld.
bool HandPlace(const TileRecord& r) {
    return r.nMeld == MELD_NONE;
}

}  // namespace

// ---- Questions ----

void CMJGame::ShowHandFaces(int position) {
    if (!ValidPosition(position)) return;
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i) {
        TileRecord& r = m_hands[position][i];
        if (!Stands(r)) continue;
        r.nFace = 1;
        r.nDirection = OppositePosition(position);
    }
}

int CMJGame::IsHandKnown(int position) {
    return ValidPosition(position) && m_hands[position][1].nTile != TILE_UNKNOWN;
}

int CMJGame::HasCaughtTile(int position) {
    return ValidPosition(position) ? m_hands[position][0].bUsed : 0;
}

int CMJGame::FindHandTile(int position, int tile) {
    if (!ValidPosition(position)) return -1;
    for (int i = std::min(GetMaxSeatTiles(), MJ_HAND_RECORDS) - 1; i >= 0; --i) {
        const TileRecord& r = m_hands[position][i];
        if (r.bUsed && r.nTile == tile) return i;
    }
    return -1;
}

int CMJGame::GetLastHandIndex(int position) {
    if (!ValidPosition(position)) return -1;
    for (int i = std::min(GetMaxSeatTiles(), MJ_HAND_RECORDS) - 1; i >= 0; --i) {
        if (Stands(m_hands[position][i])) return i;
    }
    return -1;
}

int CMJGame::GetRaisedIndex(int position) {
    if (!ValidPosition(position)) return -1;
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i) {
        const TileRecord& r = m_hands[position][i];
        if (r.bUsed && r.bRaised) return i;
    }
    return -1;
}

// ---- Hit tests on the own hand ----

int CMJGame::HitTestOwnHand(int x, int y) {
    RECT area{};
    GetHandRect(3, &area);
    if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return -1;
    return HitTestOwnTile(x - area.left, y - area.top);
}

int CMJGame::HitTestOwnTile(int x, int y) {
    int w = 0, h = 0;
    OwnFaceSize(this, &w, &h);
    const int n = std::min(GetMaxSeatTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (!Stands(r) || r.bDisabled) continue;
        if (x >= r.nX && x < r.nX + w && y >= r.nY && y < r.nY + h + 10) return i;
    }
    return -1;
}

int CMJGame::HitTestOwnColumn(int x, int y) {
    int w = 0, h = 0;
    OwnFaceSize(this, &w, &h);
    const int depth = GetHandDepth(3);
    const int n = std::min(GetMaxSeatTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (!Stands(r)) continue;
        if (x >= r.nX && x < r.nX + w && y >= 0 && y < depth) return i;
    }
    return -1;
}

void CMJGame::EndDragAtCursor() {
    if (!m_drag.dragging) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    if (CGameTableView* view = GetTableView()) view->ScreenToClient(&cursor);
    cursor = DeviceToLogical(cursor);
    OnViewRButtonUp(0, cursor.x, cursor.y);
}

// ---- Marks ----

void CMJGame::SetRaisedTile(int position, int record) {
    if (!ValidPosition(position)) return;
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i)
        m_hands[position][i].bRaised = 0;
    if (record >= 0 && record < n) m_hands[position][record].bRaised = 1;
}

int CMJGame::MarkSelectableTiles() {
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    int flowers = 0;
    for (int i = 0; i < n; ++i) {
        TileRecord& r = m_hands[3][i];
        if (!Stands(r)) continue;
        r.bDisabled = 0;
        if (IsFlowerTile(r.nTile)) ++flowers;
    }
    if (!flowers) return 0;
    // Only flowers may be chosen: they are replaced before anything else happens.
    for (int i = 0; i < n; ++i) {
        TileRecord& r = m_hands[3][i];
        if (!Stands(r)) continue;
        r.bDisabled = IsFlowerTile(r.nTile) ? 0 : 1;
        r.bRaised = 0;
    }
    ShowOperationButtons(0);
    return flowers;
}

void CMJGame::MarkChiTiles() {
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i) {
        if (Stands(m_hands[3][i])) m_hands[3][i].bDisabled = 1;
    }
    const ClaimOption& chi = m_claims[CLAIM_OPTION_CHI];
    const int count = std::clamp(chi.count, 0, MJ_TILE_LIST);
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < n; ++i) {
            TileRecord& r = m_hands[3][i];
            if (Stands(r) && r.nTile == chi.candidates[k]) r.bDisabled = 0;
        }
    }
}

void CMJGame2::MarkGangTiles() {
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    const int all = std::min(GetMaxSeatTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i) {
        if (Stands(m_hands[3][i])) m_hands[3][i].bDisabled = 1;
    }
    // Concealed and peng tiles by shape: four of a shape make a gang.
    int counts[64] = {};
    for (int i = 0; i < all; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (!r.bUsed || r.nMeld == MELD_GANG || r.nMeld == MELD_CHI) continue;
        const int shape = rules::GetTileShape(r.nTile, 0);
        if (shape > 0 && shape < 64) ++counts[shape];
    }
    for (int i = 0; i < n; ++i) {
        TileRecord& r = m_hands[3][i];
        if (!Stands(r)) continue;
        const int shape = rules::GetTileShape(r.nTile, 0);
        if (shape > 0 && shape < 64 && counts[shape] == 4) r.bDisabled = 0;
    }
}

void CMJGame::ClearHandMarks() {
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i) {
        m_hands[3][i].bDisabled = 0;
        m_hands[3][i].bRaised = 0;
    }
}

void CMJGame::ClearFlashMarks() {
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i)
        m_hands[3][i].bFlash = 0;
    m_drag.flash = 0;
}

// ---- Tile ids in and out ----

void CMJGame::ConcealHand(int position) {
    if (!ValidPosition(position)) return;
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i) {
        if (Stands(m_hands[position][i])) m_hands[position][i].nTile = TILE_UNKNOWN;
    }
    m_hands[position][0].nTile = TILE_UNKNOWN;
}

void CMJGame::SetHandTiles(int position, const int* ids) {
    if (!ValidPosition(position) || !ids) return;
    TileRecord* hand = m_hands[position];
    const int start = hand[0].bUsed ? 0 : 1;
    // The hand's records end before the meld records: ids beyond them are not written.
    const int end = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    int k = 0;
    for (int i = 0; i < MJ_TILE_LIST; ++i) {
        const int index = start + k;
        if (index >= end || !HandPlace(hand[index])) break;
        if (ids[i] != -1) {
            hand[index].nTile = ids[i];
            hand[index].bUsed = 1;
            ++k;
        } else {
            hand[index].bUsed = 0;
        }
    }
}

int CMJGame::CollectHandTiles(int position, int* out) {
    if (!out) return 0;
    ClearList(out);
    if (!ValidPosition(position)) return 0;
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (Stands(m_hands[position][i])) out[count++] = m_hands[position][i].nTile;
    }
    return count;
}

int CMJGame::CollectRaisedTiles(int* out) {
    if (!out) return 0;
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (Stands(r) && r.bRaised) out[count++] = r.nTile;
    }
    return count;
}

void CMJGame::SpareHandOperation(int /*value*/) {}

namespace {

// Copies the ids that are not -1 into the tile ids of records from..; only hand records, so a
// hand of more tiles than the records hold is cut.
int FillFrom(CMJGame* game, TileRecord* hand, int from, const int* ids) {
    if (!ids) return 0;
    const int end = std::min(game->GetHandTiles(), MJ_HAND_RECORDS);
    int n = 0;
    for (int i = 0; i < MJ_TILE_LIST; ++i) {
        if (ids[i] == -1) continue;
        const int index = from + n;
        if (index >= end || !HandPlace(hand[index])) break;
        hand[index].nTile = ids[i];
        ++n;
    }
    return n;
}

}  // namespace

int CMJGame::FillHandTiles(int position, const int* ids) {
    return ValidPosition(position) ? FillFrom(this, m_hands[position], 1, ids) : 0;
}

int CMJGame::FillHandTilesWithCaught(int position, const int* ids) {
    return ValidPosition(position) ? FillFrom(this, m_hands[position], 0, ids) : 0;
}

void CMJGame::RemoveHandTile(int position, int tile) {
    const int r = FindHandTile(position, tile);
    if (r < 0) return;
    TileRecord* hand = m_hands[position];
    hand[r].bRaised = 0;
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    for (int j = n - 1; j >= 0; --j) {
        if (!Stands(hand[j]) || hand[j].nTile != tile) continue;
        if (j == 0) {
            hand[0].bUsed = 0;
            hand[0].bStanding = 0;
            return;
        }
        int m = j;
        while (m + 1 < n && Stands(hand[m + 1])) {
            hand[m].nTile = hand[m + 1].nTile;
            hand[m].bDisabled = hand[m + 1].bDisabled;
            hand[m].bFlash = hand[m + 1].bFlash;
            ++m;
        }
        hand[m].bUsed = 0;
        hand[m].bStanding = 0;
        return;
    }
}

void CMJGame::MoveFirstTileToCaught(int position) {
    if (!ValidPosition(position)) return;
    TileRecord* hand = m_hands[position];
    if (hand[0].bUsed) return;
    hand[0].bUsed = 1;
    hand[0].bStanding = 1;
    hand[0].nFace = hand[1].nFace;
    hand[0].nDirection = hand[1].nDirection;
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    int i = 0;
    while (i + 1 < n && Stands(hand[i + 1])) {
        hand[i].nTile = hand[i + 1].nTile;
        hand[i].bDisabled = hand[i + 1].bDisabled;
        ++i;
    }
    hand[i].bUsed = 0;
    hand[i].bStanding = 0;
    if (position == 3) MarkSelectableTiles();
}

// ---- The running layer ----

void CMJGame2::DealHands() {
    UpdateWall();
    BindWall();
    CMJGameData* data = GetGameData();
    const int banker = PositionFromChair(data ? data->GetBankerChair() : -1);
    const int n = std::clamp(m_nPlayerCount, 0, MJ_POSITIONS);
    if (!ValidPosition(banker)) {
        Log("发牌错误：庄家不在桌上");
    } else {
        int p = banker;
        for (int k = 0; k < n && ValidPosition(p); ++k) {
            for (int i = 1; i <= 13; ++i) {
                m_hands[p][i].bUsed = 1;
                m_hands[p][i].bStanding = 1;
            }
            // The banker's fourteenth tile was given with the hands (LoadHandsFromGameData);
            // the server may already have played it while the dice rolled.
            StartDelay(static_cast<std::uint32_t>(k * 500), MJEV_HAND_BOUND, NewDealStep(p), 0, 0);
            p = PrevPosition(p);
        }
    }
    // The deal goes on to its end even when no hand could be dealt.
    StartDelay(static_cast<std::uint32_t>(n * 500), MJEV_DEAL_DONE, NewDealStep(-1), 0, 0);
}

bool CMJGame2::AcceptOwnTile(int tile, const char* what) {
    const char* why = nullptr;
    if (tile < 0 || tile >= GetTotalTiles()) {
        why = "is no tile of this game";
    } else if (FindHandTile(3, tile) >= 0) {
        why = "is held already";
    }
    if (!why) return true;
    FileLogPrintf("%s gives the own hand tile %d, which %s; the table resynchronises", what, tile,
                  why);
    if (CMJGameApp* app = App()) app->OnRequestFailed();
    return false;
}

void CMJGame2::LoadHandsFromGameData(int /*value*/) {
    for (auto& hand : m_hands) {
        hand[0].bUsed = 0;
        hand[0].bStanding = 0;
    }
    CMJGameData* data = GetGameData();
    if (!data) return;
    const int turn = data->GetTurnChair();
    if (data->IsStatusBit100()) {
        const int p = PositionFromChair(turn);
        // The chair on turn holds its caught tile, unless its hand is one tile short of it
        // (3k + 1 tiles): after a gang it has yet to choose its tail tile.
        if (ValidPosition(p) && data->GetHandCount(turn) % 3 != 1) {
            m_hands[p][0].bUsed = 1;
            m_hands[p][0].bStanding = 1;
        }
    }
    CGameApp* app = CGameApp::Get();
    if (!app) return;
    TileRecord* own = m_hands[3];
    const int start = own[0].bUsed ? 0 : 1;
    // The record's count is held to the hand records there are.
    const int end = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    const int n = std::clamp(data->GetHandCount(app->GetChair()), 0, end - start);
    if (app->IsLooker()) {
        for (int i = start; i < start + n; ++i) {
            own[i].bUsed = 1;
            own[i].bStanding = 1;
            own[i].nTile = TILE_UNKNOWN;
        }
        return;
    }
    int ids[MJ_TILE_LIST];
    data->GetOwnHandIds(ids);
    for (int k = 0; k < n; ++k) {
        TileRecord& r = own[start + k];
        r.nTile = ids[k];
        r.bUsed = 1;
        r.bStanding = 1;
    }
    // Sorted before it is first shown: the deal then shows the hand in its order, and the sort
    // at the deal's end moves nothing on the screen.
    if (n > 0) SortHand(own, start, start + n - 1);
}

void CMJGame2::SortHand(TileRecord* records, int first, int last) {
    if (!records) return;
    first = std::max(first, 0);
    last = std::min(last, MJ_HAND_RECORDS - 1);
    if (first >= last) return;
    CMJGameData* data = GetGameData();
    const bool jokersApart = !(data && data->GetJokerSortFlag());
    // Each record's key; jokers sorting apart get keys -1, -2, ... in the order met.
    struct Group {
        int key;
        int ids[4];
        int count;
        int taken;
    };
    Group groups[MJ_HAND_RECORDS] = {};
    int groupCount = 0;
    int keys[MJ_HAND_RECORDS] = {};
    int jokers = 0;
    for (int i = first; i <= last; ++i) {
        const int tile = records[i].nTile;
        const int key = jokersApart && IsJokerTile(tile) ? -(++jokers) : GetSortKey(tile);
        keys[i - first] = key;
        Group* g = nullptr;
        for (int k = 0; k < groupCount; ++k) {
            if (groups[k].key == key) g = &groups[k];
        }
        if (!g) {
            g = &groups[groupCount++];
            g->key = key;
        }
        // A fifth tile of a key finds no room: its record keeps its id.
        if (g->count < 4) g->ids[g->count++] = tile;
    }
    const int n = last - first + 1;
    std::qsort(keys, static_cast<std::size_t>(n), sizeof(int), [](const void* a, const void* b) {
        const int x = *static_cast<const int*>(a);
        const int y = *static_cast<const int*>(b);
        return x < y ? 1 : (x > y ? -1 : 0);
    });
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < groupCount; ++k) {
            Group& g = groups[k];
            if (g.key != keys[i]) continue;
            if (g.taken < g.count) records[first + i].nTile = g.ids[g.taken++];
            break;
        }
    }
}

void CMJGame2::InsertCaughtTile(int position) {
    if (!ValidPosition(position)) return;
    TileRecord* hand = m_hands[position];
    if (!hand[0].bUsed) return;
    const int t = hand[0].nTile;
    const int k = GetLastHandIndex(position);
    const int place = k + 1;
    // No room before the melds: the caught tile stays where it is.
    if (place < 1 || place >= std::min(GetHandTiles(), MJ_HAND_RECORDS) ||
        !HandPlace(hand[place])) {
        Log("摸牌错误：手牌已满");
        return;
    }
    hand[0].bUsed = 0;
    hand[0].bStanding = 0;
    hand[place].bUsed = 1;
    hand[place].bStanding = 1;
    CMJGameData* data = GetGameData();
    if (IsJokerTile(t) && !(data && data->GetJokerSortFlag())) {
        hand[place].nTile = t;
        hand[place].bFlash = 1;
        hand[0].nTile = TILE_UNKNOWN;
        return;
    }
    const int key = GetSortKey(t);
    hand[0].nTile = 151;  // a stop above every tile of the game
    bool placed = false;
    for (int j = k; j >= 0; --j) {
        if (j != 0 && IsJokerTile(hand[j].nTile)) continue;
        if (key > GetSortKey(hand[j].nTile)) continue;
        for (int m = k; m >= j + 1; --m) {
            hand[m + 1].nTile = hand[m].nTile;
            hand[m + 1].bFlash = hand[m].bFlash;
        }
        hand[j + 1].nTile = t;
        hand[j + 1].bFlash = 0;
        placed = true;
        break;
    }
    if (!placed) hand[place].nTile = t;
    hand[0].nTile = TILE_UNKNOWN;
}

void CMJGame2::DropDraggedTile(int target) {
    TileRecord* hand = m_hands[3];
    const int source = m_drag.record;
    const bool sourceOk = source >= 0 && source < std::min(GetHandTiles(), MJ_HAND_RECORDS) &&
                          Stands(hand[source]) && !hand[source].bDisabled &&
                          hand[source].nTile == m_drag.tile;
    if (!sourceOk) return;
    if (target == -1) target = GetLastHandIndex(3);
    if (target == 0 && !Stands(hand[0])) target = 1;
    const bool targetOk =
        target >= 0 && target < MJ_HAND_RECORDS && Stands(hand[target]) && HandPlace(hand[target]);
    if (!targetOk || target == source) {
        ResetOwnTilePositions();
        return;
    }
    const int tile = m_drag.tile;
    const int flash = hand[source].bFlash;
    if (source < target) {
        for (int m = source; m < target; ++m) {
            hand[m].nTile = hand[m + 1].nTile;
            hand[m].bDisabled = hand[m + 1].bDisabled;
            hand[m].bFlash = hand[m + 1].bFlash;
        }
    } else {
        for (int m = source; m > target; --m) {
            hand[m].nTile = hand[m - 1].nTile;
            hand[m].bDisabled = hand[m - 1].bDisabled;
            hand[m].bFlash = hand[m - 1].bFlash;
        }
    }
    hand[target].nTile = tile;
    hand[target].bFlash = flash;
    hand[target].bDisabled = 0;
    BindHandTiles(3);
    // A record whose tile did not change keeps its entity, which the drag may have moved.
    ResetOwnTilePositions();
    PlaySound(29100, 0x11);
    m_drag.dragging = 0;
    m_drag.record = -1;
}

void CMJGame2::ResetOwnTilePositions() {
    RECT area{};
    GetHandRect(3, &area);
    const int n = std::min(GetMaxSeatTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (!Stands(r) || r.nMeld != MELD_NONE) continue;
        TileBinding* b = Binding(r.nObject);
        if (!b || !b->entity) continue;
        MoveObject(b->entity, area.left + r.nX + m_nLargeWidth / 2,
                   area.top + r.nY + m_nLargeHeight / 2);
    }
}

int CMJGame2::CollectHandTilesExcept(int* out, int count, int tile) {
    if (!out) return count;
    const int n = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    bool skipped = false;
    for (int i = 0; i < n; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (!Stands(r)) continue;
        if (!skipped && r.nTile == tile) {
            skipped = true;
            continue;
        }
        out[count++] = r.nTile;
    }
    return count;
}
