// Hand layout and display: where each position's hand and melds lie (the hand areas along the
// screen's edges), the places ClearHands gives the hand records, the picture and cell each hand
// or meld record is drawn with, binding a position's records to pooled entities and tile
// controls, and laying a finished hand open.
#include <algorithm>
#include <cstring>

#include "engine/core/ButtonFrame.h"
#include "mahjong/MJGameApp.h"

namespace {

// Turns hand records into things on screen in two steps: m_hands holds each tile's state and its
// place relative to the hand area, and BindHandTiles gives every used, unbound record an entity at
// that place. GetTableArea frames the table, GetHandRect puts a hand area inside it, and the
// record offsets count from that area's top left. ClearHands lays the starting offsets;
// ShowHandOpen and ShowHandOpenWithCaught go through a table of per-position methods to LayOpen
// and LayCaught, which rewrite records only. Because a bound record is skipped, a changed record
// is picked up by BindHandTiles only once its nObject is 0.
constexpr COLORREF kKeyColor = 0xff00ff;
constexpr COLORREF kDisabledBack = 0;
// COLORREF keeps blue in the high byte, so this is a strong red: red 0xf5, green 0x0a, blue 0x12.
constexpr COLORREF kJokerBack = 0x120af5;
constexpr double kHiddenMeldAlpha = 0.55;

bool ValidPosition(int position) {
    return position >= 0 && position < MJ_POSITIONS;
}

}  // namespace

// ---- The own melds ----

// The own melds stand face up at the left of the own hand, a size below its tiles, each group
// in the three tile widths of the hand that it took (records 17, 13, 9, 5 downwards from the
// left): the hand's first tile then stands right beside the last meld, and the groups keep a
// gap between them where the hand's tiles are wider. The tile taken from another seat stands
// lower than its neighbours, a gang's fourth tile lies over the middle one, and the concealed
// gang's hidden tiles are dimmed.
bool CMJGame2::IsOwnMeldRecord(int position, int index) const {
    // Records 2 to 17 are four groups of four. The bounds also keep 17 - index within 0 to 15,
    // which GetOwnMeldPlace relies on for its division and remainder.
    if (position != 3 || index < 2 || index > 17) return false;
    const TileRecord& r = m_hands[3][index];
    return r.bUsed && !r.bStanding && r.nMeld != MELD_NONE;
}

// The result is relative to the own hand area. Record 10, for example, gives 17 - 10 = 7, so group
// 1 and slot 3: x is three large widths plus one meld tile width, the same x as slot 1, and y is
// raised by kMeldFourthRise.
POINT CMJGame2::GetOwnMeldPlace(int index) {
    const int group = (17 - index) / 4;
    const int slot = (17 - index) % 4;
    const TileRecord& r = m_hands[3][index];
    // Room for the drop is kept below the row, so a lowered tile ends exactly at the bottom of the
    // hand area.
    const int top = GetHandDepth(3) - kMeldTileHeight - kMeldTurnedDrop;
    POINT at{group * 3 * m_nLargeWidth + (slot == 3 ? 1 : slot) * kMeldTileWidth, top};
    if (slot == 3) at.y -= kMeldFourthRise;
    // A tile facing OppositePosition(3) is in the ordinary direction for this seat; another
    // direction marks the taken tile. Hidden tiles (nFace 0) are never lowered, whatever their
    // direction.
    if (r.nFace != 0 && r.nDirection != OppositePosition(3)) at.y += kMeldTurnedDrop;
    return at;
}

// ---- Geometry ----

int CMJGame2::GetHandLength(int position) {
    // An invalid position yields 0. The own length is the row of tiles plus the 12 pixel gap that
    // ClearHands leaves before record 0; changing one 12 means changing the other.
    if (!ValidPosition(position)) return 0;
    if (position == 3) return GetHandTiles() * m_nLargeWidth + 12;
    // All three other positions measure with m_side[0], so their areas have equal length even if
    // their own pictures differ.
    return (GetHandTiles() + 2) * m_side[0].width + 10;
}

int CMJGame2::GetHandDepth(int position) {
    if (!ValidPosition(position)) return 0;
    if (position == 3) return m_nLargeHeight + 10;
    return m_side[0].height + m_side[0].width;
}

int CMJGame2::GetMeldRowX(int position) {
    return position == 2 ? GetHandDepth(2) - 33 : 0;
}

int CMJGame2::GetMeldRowY(int position) {
    switch (position) {
        case 1:
            return 11;
        case 3:
            return (GetHandDepth(3) - 11 - 25) / 2;
        default:
            return 0;
    }
}

// The table is the world capped at the maximum size and centred. A world 200 wider than
// kMaxTableWidth gives left = 100; a world no larger than the maximum is filled from 0.
void CMJGame2::GetTableArea(RECT* out) {
    if (!out) return;
    const int w = GetWorldWidth();
    const int h = GetWorldHeight();
    const int tw = std::min(w, kMaxTableWidth);
    const int th = std::min(h, kMaxTableHeight);
    out->left = (w - tw) / 2;
    out->top = (h - th) / 2;
    out->right = out->left + tw;
    out->bottom = out->top + th;
}

// On a null pointer or an invalid position the rectangle is left untouched, so callers clear it
// beforehand. The cases work in table coordinates, and only the last step moves the result into
// the world.
void CMJGame2::GetHandRect(int position, RECT* out) {
    if (!out || !ValidPosition(position)) return;
    RECT table{};
    GetTableArea(&table);
    const int w = table.right - table.left;
    const int h = table.bottom - table.top;
    const int length = GetHandLength(position);
    const int depth = GetHandDepth(position);
    const bool small = IsSmallScreen() != 0;
    // The margin applies to all four edges, not just the one with the bar. Without a bar on a
    // large screen it is 4.
    const int margin = small ? 10 : (m_pSysBar ? m_pSysBar->GetHeight() : 0) + 4;
    // Lifts the two side hands above the vertical middle; the top and bottom hands do not use it.
    const int centre = (small ? 16 : 10) + GetTextMargin();
    switch (position) {
        case 0:
            out->left = margin;
            out->right = margin + depth;
            out->top = h / 2 - length / 2 - centre;
            out->bottom = out->top + length;
            break;
        case 1:
            out->left = w / 2 - length / 2;
            out->right = out->left + length;
            out->top = margin;
            out->bottom = margin + depth;
            break;
        case 2:
            out->right = w - margin;
            out->left = out->right - depth;
            out->top = h / 2 - length / 2 - centre;
            out->bottom = out->top + length;
            break;
        default:
            out->left = w / 2 - length / 2;
            out->right = out->left + length;
            out->bottom = h - margin;
            out->top = out->bottom - depth;
            break;
    }
    OffsetRect(out, table.left, table.top);
}

void CMJGame2::ClearHands() {
    // Besides emptying the records this zeroes nObject, which makes BindHandTiles treat them as
    // unbound. The records must stay plain data for memset to be valid.
    std::memset(m_hands, 0, sizeof m_hands);
    const int seat = std::min(GetMaxSeatTiles(), MJ_HAND_RECORDS);
    const int hand = std::min(GetHandTiles(), MJ_HAND_RECORDS);
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        const int length = GetHandLength(p);
        const int depth = GetHandDepth(p);
        for (int i = 0; i < seat; ++i) {
            TileRecord& r = m_hands[p][i];
            r.nPosition = p;
            // The order follows the direction of each row: index grows upwards at position 0 and
            // downwards at position 2, so on both sides the tile lower on the screen has the
            // greater z.
            r.nZ = p == 0 ? 2400 - i : (p == 3 ? 2800 - i : 2400 + i);
        }
        // These places apply to tiles still in the hand. bUsed stays 0, so nothing is drawn until
        // a record is filled; records past the hand count keep only their position and z.
        for (int i = 0; i < hand; ++i) {
            TileRecord& r = m_hands[p][i];
            r.nTile = TILE_UNKNOWN;
            r.bStanding = 1;
            switch (p) {
                case 0:
                    r.nFace = 2;
                    r.nX = 0;
                    // Record 0 is the caught place at the lower end. Record 1 starts one tile
                    // width plus 12 above it, which leaves the gap; the other positions leave 10
                    // or 12 in the same way.
                    r.nY = i ? length - 12 - m_side[0].width * (i + 1) - m_side[0].height
                             : length - m_side[0].height - m_side[0].width;
                    break;
                case 1:
                    r.nFace = 2;
                    r.nX = i ? m_side[1].width * i + 10 : 0;
                    r.nY = 0;
                    break;
                case 2:
                    r.nFace = 2;
                    r.nX = depth - m_side[2].offset;
                    r.nY = i ? m_side[2].width * i + 12 : 0;
                    break;
                default:
                    r.nFace = 1;
                    // The row runs from right to left. With 14 tiles of width W the length is 14W
                    // + 12, so record 13 lands at x = 0, record 1 ends at 13W, and record 0 starts
                    // at 13W + 12.
                    r.nX = i ? length - 12 - m_nLargeWidth * (i + 1) : length - m_nLargeWidth;
                    r.nY = 10;
                    break;
            }
        }
    }
}

// ---- Binding ----

TileBinding* CMJGame2::TakeBinding(TileRecord* record, int kind, int position, int index) {
    // Links a record to a fresh binding and copies its state there. nObject is written only once
    // the binding is known to exist, so a failed allocation leaves the record unbound and returns
    // null.
    if (!record) return nullptr;
    const int i = AllocBinding();
    TileBinding* b = Binding(i);
    if (!b) return nullptr;
    record->nObject = i;
    b->kind = kind;
    b->position = position;
    b->index = index;
    b->face = record->nFace;
    b->direction = record->nDirection;
    b->tile = record->nTile;
    b->disabled = record->bDisabled;
    b->raised = record->bRaised;
    // Zero means no tile control; BindHandTiles sets it afterwards for own standing tiles.
    b->control = 0;
    if (b->entity) b->entity->SetZ(record->nZ);
    return b;
}

// For each record this chooses a picture and cell size, takes a binding, then sets look and place.
// Calling it again only adds records that have no binding yet.
void CMJGame2::BindHandTiles(int position) {
    if (!ValidPosition(position)) return;
    ValidateBindings();
    RECT area{};
    GetHandRect(position, &area);
    const int n = std::min(GetMaxSeatTiles(), MJ_HAND_RECORDS);
    for (int i = 0; i < n; ++i) {
        TileRecord& r = m_hands[position][i];
        if (!r.bUsed || r.nObject) continue;
        // Picture and hand area follow the record's own nPosition, while the disabled and joker
        // looks below depend on the position argument.
        const int s = r.nPosition;
        if (!ValidPosition(s)) continue;
        // The picture and its cell.
        std::uint32_t picture = 0;
        int w = 0, h = 0;
        bool face = false;
        // Tested before the general lying case, since own melds are lying records too but use a
        // smaller picture and a computed place.
        const bool ownMeld = s == 3 && IsOwnMeldRecord(3, i);
        if (ownMeld) {
            picture = m_pictures[PIC_MELD_FACES];
            w = kMeldTileWidth;
            h = kMeldTileHeight;
            face = true;
        } else if (r.bStanding) {
            if (s == 3) {
                picture = m_pictures[PIC_LARGE_FACES];
                w = m_nLargeWidth;
                h = m_nLargeHeight;
                face = true;
            } else if (r.nFace == 2) {
                picture = m_pictures[PIC_SIDE0 + s];
                const PictureMetrics& m = m_side[s];
                // The side columns show the tile turned, so the metrics swap roles: width runs
                // down the screen there and across it at position 1.
                w = s == 1 ? m.width : m.offset;
                h = s == 1 ? m.height + m.offset : m.width + m.height;
            } else if (r.nFace == 1) {
                picture = m_pictures[PIC_MIDDLE0 + s];
                const PictureMetrics& m = m_middle[s];
                w = s == 1 ? m.width : m.height;
                h = s == 1 ? m.height + m.offset : m.width + m.offset;
                face = true;
            } else {
                // A standing tile of another seat must have nFace 1 or 2. Anything else ends the
                // whole pass: earlier records stay bound, later ones are not reached.
                Log(s == 1 ? "错误的游戏数据，1号位手上的麻将nFace不能为0"
                           : "错误的游戏数据，0号位手上的麻将nFace不能为0");
                return;
            }
        } else if (r.nFace == 0) {
            const bool column = s == 0 || s == 2;
            picture = m_pictures[column ? PIC_BACK0 : PIC_BACK1];
            const PictureMetrics& m = m_middle[column ? 0 : 1];
            w = column ? m.height : m.width;
            h = column ? m.width + m.offset : m.height + m.offset;
        } else {
            // Turns the direction by two seats to pick the picture. The second modulo keeps a
            // negative value in range: direction 3 gives 1, and -3 gives -1, then 3.
            const int k = ((r.nDirection + 2) % 4 + 4) % 4;
            picture = m_pictures[PIC_MIDDLE0 + k];
            const PictureMetrics& m = m_middle[k];
            const bool column = k == 0 || k == 2;
            w = column ? m.height : m.width;
            h = column ? m.width + m.offset : m.height + m.offset;
            face = true;
        }
        TileBinding* b = TakeBinding(&r, r.bStanding ? TILE_KIND_HAND : TILE_KIND_LYING, s, i);
        // Without a binding the remaining records are left unbound, and a later call can take them
        // up again.
        if (!b) return;
        ImageEntity* e = b->entity;
        if (!e) continue;
        if (r.bStanding && s == 3) {
            const int control = AllocTileControl();
            // Control 0 means none was available; the tile is still drawn, just without events.
            if (control) {
                BindControl(m_tileControls[control], e, 0);
                b->control = control;
                SetTileControlEvents(b);
            }
        }
        // Faces lie side by side in one strip, so w must equal the strip's cell width: face index
        // 5 at width 26 starts at x = 130. Backs and standing side tiles use the first cell.
        e->Init(picture, face ? GetFaceImageIndex(r.nTile) * w : 0, 0, w, h, kKeyColor);
        if (ownMeld) {
            e->SetAlpha(r.nFace == 0 ? kHiddenMeldAlpha : 1.0);
        } else if (position == 3 && r.bDisabled) {
            // Checked before the joker, so a disabled joker looks disabled. Own melds take neither
            // look.
            e->SetBackColor(kDisabledBack);
            e->SetAlpha(0.6);
        } else if (position == 3 && IsJokerTile(r.nTile)) {
            e->SetBackColor(kJokerBack);
            e->SetAlpha(0.7);
        } else {
            e->SetAlpha(1.0);
        }
        RECT owner{};
        GetHandRect(s, &owner);
        const POINT at = ownMeld ? GetOwnMeldPlace(i) : POINT{r.nX, r.nY};
        // The entity is placed by its centre, hence the half sizes: area left 100, offset 50 and
        // width 40 give 170.
        e->SetPosition(owner.left + at.x + w / 2, owner.top + at.y + h / 2);
        e->SetSize(w, h);
        ShowObject(e, 1);
    }
    // Runs after the loop so that all newly bound controls are covered; a looker gets none.
    if (position == 3 && !IsLooker()) ApplyTileControlEvents();
}

// ---- The caught place and the laid-open hand ----

namespace {

// Turns record 0 into a face-up lying tile at the position's caught place. ownX is read only for
// position 3, where the layers differ. The binding is not touched.
void LayCaught(CMJGame2* game, int position, int tile, int ownX) {
    TileRecord& r = game->m_hands[position][0];
    r.nTile = tile;
    r.nFace = 1;
    r.bUsed = 1;
    r.bStanding = 0;
    r.nDirection = game->OppositePosition(position);
    const int length = game->GetHandLength(position);
    switch (position) {
        case 0:
            r.nX = 0;
            r.nY = length - 32;
            break;
        case 1:
            r.nX = 0;
            r.nY = game->GetMeldRowY(1);
            break;
        case 2:
            r.nX = game->GetMeldRowX(2);
            r.nY = 0;
            break;
        default:
            r.nX = ownX;
            r.nY = game->GetMeldRowY(3);
            break;
    }
}

// Lays records from..n of a position open in a row (n the last record filled).
void LayOpen(CMJGame2* game, int position, int from, int n) {
    TileRecord* hand = game->m_hands[position];
    const int length = game->GetHandLength(position);
    const int depth = game->GetHandDepth(position);
    const int seat = std::min(game->GetMaxSeatTiles(), MJ_HAND_RECORDS);
    // Covers meld records as well, so the hidden tiles of a concealed gang are also shown face up
    // when next bound.
    for (int i = 1; i < seat; ++i)
        hand[i].nFace = 1;
    for (int i = from; i <= n; ++i) {
        TileRecord& r = hand[i];
        r.bUsed = 1;
        r.bStanding = 0;
        r.bRaised = 0;
        r.bDisabled = 0;
        r.nDirection = game->OppositePosition(position);
        switch (position) {
            case 0:
                r.nX = 0;
                // Offsets are fixed pixel steps, 21 in the columns and 26 in the rows. Here record
                // 1 lies at length - 72 and record 2 at length - 93, clear of the caught tile at
                // length - 32.
                r.nY = length - 30 - 21 * (i + 1);
                break;
            case 1:
                r.nX = 10 + 26 * i;
                r.nY = game->GetMeldRowY(1);
                break;
            case 2:
                r.nX = depth - 33;
                r.nY = 19 + 21 * i;
                break;
            default:
                r.nX = length - 142 - 26 * i;
                r.nY = game->GetMeldRowY(3);
                break;
        }
    }
    // Tiles of the hand that the laid-open list did not name leave the table.
    const int end = std::min(game->GetHandTiles(), MJ_HAND_RECORDS);
    // Starts at 1 at the lowest, so record 0 survives even when n is -1. Records just laid open
    // are no longer standing and melds carry nMeld, so both are passed over.
    for (int i = std::max(n + 1, 1); i < end; ++i) {
        if (hand[i].bStanding && hand[i].nMeld == MELD_NONE) {
            hand[i].bUsed = 0;
            hand[i].bStanding = 0;
        }
    }
}

// Here n is the index of the last filled record, and record 0 is neither sorted nor moved, so a
// caught tile stays where it is.
void ShowOpen(CMJGame2* game, int position, const int* ids) {
    const int n = game->FillHandTiles(position, ids);
    game->SortHand(game->m_hands[position], 1, n);
    LayOpen(game, position, 1, n);
}

// Here n is a count that includes record 0: with 14 tiles, records 1 to 13 form the row and record
// 0 goes to the caught place.
void ShowOpenWithCaught(CMJGame2* game, int position, const int* ids) {
    const int n = game->FillHandTilesWithCaught(position, ids);
    TileRecord* hand = game->m_hands[position];
    // The sort includes record 0, so the tile shown as caught is the one found there afterwards;
    // it must be read after this step.
    game->SortHand(hand, 0, n - 1);
    hand[0].nFace = 1;
    LayOpen(game, position, 1, n - 1);
    if (n > 0) game->SetCaughtTile(position, hand[0].nTile);
}

}  // namespace

namespace {

using OpenOperation = void (CMJGame::*)(const int*);

// Null ids or an invalid position do nothing, and the check also guards the table index. A call
// through a member pointer still reaches an override if the method is virtual.
void DispatchOpen(CMJGame* game, int position, const int* ids, const OpenOperation (&ops)[4]) {
    if (!ids || !ValidPosition(position)) return;
    const OpenOperation op = ops[position];
    (game->*op)(ids);
}

}  // namespace

void CMJGame::ShowHandOpen(int position, const int* ids) {
    // The entries must stay in position order, because the position is the index.
    static const OpenOperation kOps[4] = {&CMJGame::ShowHandOpen0, &CMJGame::ShowHandOpen1,
                                          &CMJGame::ShowHandOpen2, &CMJGame::ShowHandOpen3};
    DispatchOpen(this, position, ids, kOps);
}

void CMJGame::ShowHandOpenWithCaught(int position, const int* ids) {
    static const OpenOperation kOps[4] = {
        &CMJGame::ShowHandOpenWithCaught0, &CMJGame::ShowHandOpenWithCaught1,
        &CMJGame::ShowHandOpenWithCaught2, &CMJGame::ShowHandOpenWithCaught3};
    DispatchOpen(this, position, ids, kOps);
}

void CMJGame2::ShowHandOpen0(const int* ids) {
    ShowOpen(this, 0, ids);
}
void CMJGame2::ShowHandOpen1(const int* ids) {
    ShowOpen(this, 1, ids);
}
void CMJGame2::ShowHandOpen2(const int* ids) {
    ShowOpen(this, 2, ids);
}
void CMJGame2::ShowHandOpen3(const int* ids) {
    ShowOpen(this, 3, ids);
}
void CMJGame2::ShowHandOpenWithCaught0(const int* ids) {
    ShowOpenWithCaught(this, 0, ids);
}
void CMJGame2::ShowHandOpenWithCaught1(const int* ids) {
    ShowOpenWithCaught(this, 1, ids);
}
void CMJGame2::ShowHandOpenWithCaught2(const int* ids) {
    ShowOpenWithCaught(this, 2, ids);
}
void CMJGame2::ShowHandOpenWithCaught3(const int* ids) {
    ShowOpenWithCaught(this, 3, ids);
}

void CMJGame2::SetCaughtTile(int position, int tile) {
    if (!ValidPosition(position)) return;
    // Own record 1 of an open hand starts at length - 168, so with the 26 pixel step this leaves a
    // gap of 12 before the caught tile.
    LayCaught(this, position, tile, GetHandLength(3) - 130);
}

void CMJGameEx::SetCaughtTile(int position, int tile) {
    // A tile outside 0 to 136 leaves record 0 as it was.
    if (!ValidPosition(position) || tile < 0 || tile > 136) return;
    // This layer puts the own caught tile 26 pixels from the right end of the hand area instead of
    // beside the open row.
    LayCaught(this, position, tile, GetHandLength(3) - 26);
}

// ---- The GDI table's right-button release (shared by every layer) ----

int CMJGame::OnViewRButtonUp(UINT /*flags*/, int x, int y) {
    if (m_drag.dragging) {
        RECT area{};
        GetHandRect(3, &area);
        // The grab offset recovers the dragged tile's left edge, then the point is made relative
        // to the hand area: x 500, offset 12 and area left 100 give 387.
        const int target = HitTestOwnColumn(x - m_drag.grabOffset - area.left - 1, y - area.top);
        DropDraggedTile(target);
        // Cleared only after the drop, so DropDraggedTile still runs with the drag marked as
        // active.
        m_drag.dragging = 0;
        m_drag.dropped = 1;
    }
    // Runs whether or not a drag was active, so mouse capture never outlasts the button release.
    ReleaseCapture();
    return 0;
}
