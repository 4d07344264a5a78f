// Discards, flowers and thrown tiles: the tile each seat has just thrown (large, between its
// hand and the centre), the discards of each seat in two rows of ten with later ones laid over
// them, and the flowers in a row beside each hand; their layouts, the operations that fill them
// from play and from the game record, and their binding to pooled entities.
#include <algorithm>
#include <cstring>

#include "mahjong/MJGameApp.h"

namespace {

constexpr COLORREF kKeyColor = 0xff00ff;
// The distance of the thrown tile from its hand area.
constexpr int kThrownDistance = 24;
// The gap between a thrown tile and its seat's wind disc, which stands at the middle of the hand.
constexpr int kDiscGap = 6;
// The least room between a thrown tile and its seat's wall, and its seat's discards and hand.
constexpr int kWallGap = 2;
constexpr int kDiscardsGap = 2;

bool IsSmall() {
    CGameApp* app = CGameApp::Get();
    return app && app->IsSmallScreen();
}

bool ValidPosition(int position) {
    return position >= 0 && position < MJ_POSITIONS;
}

}  // namespace

// ---- Thrown tiles ----

SIZE CMJGame::GetWindDiscSize() {
    return SIZE{59, 61};
}

void CMJGame::SetThrownTilesInUse(int flag) {
    for (TileRecord& r : m_thrown)
        r.bUsed = flag;
}

void CMJGame::GetThrownTileRect(int position, RECT* out) {
    if (!out || !ValidPosition(position)) return;
    RECT hand{};
    GetHandRect(position, &hand);
    const int len = GetHandLength(position);
    const bool small = IsSmall();
    const int w = small ? 42 : 54;
    const int h = small ? 60 : 77;
    // Beside the seat's wind disc (at the middle of the hand), never on it: past half the disc's
    // extent along the hand and a gap.
    const SIZE disc = GetWindDiscSize();
    const int discAlong = position == 0 || position == 2 ? disc.cy : disc.cx;
    const int along = len / 2 + (discAlong + 1) / 2 + kDiscGap;
    switch (position) {
        case 0:
            out->left = hand.right + kThrownDistance;
            out->top = hand.top + along;
            break;
        case 1:
            out->left = hand.left + along;
            out->top = hand.bottom + kThrownDistance;
            break;
        case 2:
            out->left = hand.left - kThrownDistance - w;
            out->top = hand.top + along;
            break;
        default:
            out->left = hand.left + along;
            out->top = hand.top - kThrownDistance - h;
            break;
    }
    out->right = out->left + w;
    out->bottom = out->top + h;
    // Never on its seat's wall: the small table's shorter views bring the hands near the walls.
    RECT wall{};
    if (small) GetWallRect(position, &wall);
    if (wall.right > wall.left) {
        int dx = 0, dy = 0;
        switch (position) {
            case 0:
                dx = std::min(0, int(wall.left) - kWallGap - int(out->right));
                break;
            case 1:
                dy = std::min(0, int(wall.top) - kWallGap - int(out->bottom));
                break;
            case 2:
                dx = std::max(0, int(wall.right) + kWallGap - int(out->left));
                break;
            default:
                dy = std::max(0, int(wall.bottom) + kWallGap - int(out->top));
                break;
        }
        OffsetRect(out, dx, dy);
    }
    // Never on its seat's discards: the tile moves towards its hand (never nearer than
    // kDiscardsGap), and where the room between them is too small, from there along the hand to
    // past the discards' start (the first discard's end: the top of the left seat's, the right
    // end of the top seat's, the bottom of the right seat's, the left end of the own).
    RECT discards{};
    GetDiscardRect(position, &discards);
    if (!WithinGap(*out, discards, kDiscardsGap)) return;
    RECT nearer = *out;
    switch (position) {
        case 0:
            OffsetRect(&nearer,
                       std::max(hand.right + kDiscardsGap - nearer.left,
                                discards.left - kDiscardsGap - nearer.right),
                       0);
            break;
        case 1:
            OffsetRect(&nearer, 0,
                       std::max(hand.bottom + kDiscardsGap - nearer.top,
                                discards.top - kDiscardsGap - nearer.bottom));
            break;
        case 2:
            OffsetRect(&nearer,
                       std::min(hand.left - kDiscardsGap - nearer.right,
                                discards.right + kDiscardsGap - nearer.left),
                       0);
            break;
        default:
            OffsetRect(&nearer, 0,
                       std::min(hand.top - kDiscardsGap - nearer.bottom,
                                discards.bottom + kDiscardsGap - nearer.top));
            break;
    }
    *out = nearer;
    if (WithinGap(nearer, discards, kDiscardsGap))
        MovePastStart(position, discards, kDiscardsGap, out);
}

bool CMJGame::WithinGap(const RECT& a, const RECT& b, int gap) {
    RECT grown = b, common{};
    InflateRect(&grown, gap, gap);
    return IntersectRect(&common, &a, &grown) != FALSE;
}

void CMJGame::MovePastStart(int position, const RECT& from, int gap, RECT* r) {
    switch (position) {
        case 0:
            OffsetRect(r, 0, from.top - gap - r->bottom);
            break;
        case 1:
            OffsetRect(r, from.right + gap - r->left, 0);
            break;
        case 2:
            OffsetRect(r, 0, from.bottom + gap - r->top);
            break;
        default:
            OffsetRect(r, from.left - gap - r->right, 0);
            break;
    }
}

int CMJGame::HasThrownTile(int position) {
    return ValidPosition(position) ? m_thrown[position].bUsed : 0;
}

void CMJGame::RestoreThrownTile() {
    CMJGameData* data = GetGameData();
    if (!data || data->IsStatusBit100()) return;
    const int p = PositionFromChair(data->GetTurnChair());
    if (!ValidPosition(p)) return;
    const int q = NextPosition(p);
    if (!ValidPosition(q)) return;
    const int j = GetLastDiscard(q);
    if (j < 0) return;
    m_thrown[q].bUsed = 1;
    m_thrown[q].nTile = m_discards[q][j].nTile;
    m_discards[q][j].bUsed = 0;
}

void CMJGame2::ClearThrownTiles() {
    std::memset(m_thrown, 0, sizeof m_thrown);
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        m_thrown[p].nPosition = p;
        m_thrown[p].nZ = 3000;
        m_thrown[p].nFace = 1;
    }
}

// ---- Discards ----

void CMJGame::SetDiscardsUsed(int flag) {
    for (auto& position : m_discards)
        for (TileRecord& r : position)
            r.bUsed = flag;
}

void CMJGame::GetDiscardRect(int position, RECT* out) {
    if (!out || !ValidPosition(position)) return;
    RECT wr{};
    GetWallRect(position, &wr);
    const bool small = IsSmall();
    const int g = small ? 2 : 10;
    const int h = small ? 22 : 30;
    const bool three = m_nWallCount == 3;
    switch (position) {
        case 0:
            out->right = wr.left - g;
            out->left = out->right - 66;
            if (three) {
                out->bottom = wr.bottom - 10;
                out->top = out->bottom - 221;
            } else {
                out->top = wr.top + h;
                out->bottom = out->top + 221;
            }
            break;
        case 1:
            out->right = wr.right - g;
            out->left = out->right - 260;
            out->bottom = wr.top - g;
            out->top = out->bottom - 61;
            break;
        case 2:
            out->left = wr.right + g;
            out->right = out->left + 66;
            if (three) {
                out->bottom = wr.bottom - 10;
            } else {
                out->bottom = wr.bottom - h;
            }
            out->top = out->bottom - 221;
            break;
        default:
            if (three) {
                out->left = wr.left + ((wr.right - wr.left) - 260) / 2;
            } else {
                out->left = wr.left + g;
            }
            out->right = out->left + 260;
            out->top = wr.bottom + g;
            out->bottom = out->top + 61;
            break;
    }
}

void CMJGame::AddDiscard(int position, int tile) {
    if (!ValidPosition(position)) return;
    for (TileRecord& r : m_discards[position]) {
        if (r.bUsed) continue;
        r.bUsed = 1;
        r.nTile = tile;
        r.nFace = m_thrown[position].nFace;
        return;
    }
}

namespace {

// Fills records of one position from a game record's list: at most the count, stopping at the
// first -1; a count outside 0..36 is cut to the 36 records there are.
void FillFromList(TileRecord* records, int recordCount, const std::int32_t* ids, int count) {
    const int n = std::clamp(count, 0, std::min(recordCount, rules::kMaxThrown));
    for (int j = 0; j < n; ++j) {
        if (ids[j] == -1) break;
        records[j].bUsed = 1;
        records[j].nTile = ids[j];
    }
}

}  // namespace

void CMJGame::RestoreDiscards() {
    CMJGameData* data = GetGameData();
    rules::GameRecord record;
    if (!data || !data->GetDecodedRecord(&record)) return;
    for (int c = 0; c < m_nPlayerCount && c < rules::kRecordChairs; ++c) {
        const int p = PositionFromChair(c);
        if (!ValidPosition(p)) continue;
        FillFromList(m_discards[p], MJ_DISCARD_RECORDS, record.melds.thrown[c],
                     record.melds.thrownCount[c]);
    }
}

int CMJGame::GetLastDiscard(int position) {
    if (!ValidPosition(position)) return -1;
    for (int j = MJ_DISCARD_RECORDS - 1; j >= 0; --j) {
        if (m_discards[position][j].bUsed) return j;
    }
    return -1;
}

void CMJGame2::InitDiscards() {
    // Four layers: two rows of ten, then nine and seven laid half a tile over them. In each
    // layer a record's place and z order grow linearly with its index j in the layer:
    // {first record, then per position x0, dx, y0, dy, z0, dz}.
    struct Line {
        int x0, dx, y0, dy, z0, dz;
    };
    static const struct {
        int first;
        Line positions[4];
    } kLayers[4] = {
        {0,
         {{33, 0, 0, 21, 100, 1},
          {234, -26, 25, 0, 100, -1},
          {0, 0, 189, -21, 100, -1},
          {0, 26, 0, 0, 100, 1}}},
        {10,
         {{0, 0, 0, 21, 110, 1},
          {234, -26, 0, 0, 90, -1},
          {33, 0, 189, -21, 90, -1},
          {0, 26, 25, 0, 110, 1}}},
        {20,
         {{16, 0, 6, 21, 200, 1},
          {221, -26, 8, 0, 200, 0},
          {16, 0, 172, -21, 200, -1},
          {13, 26, 8, 0, 200, 0}}},
        {29,
         {{16, 0, 17, 21, 300, 0},
          {208, -26, 0, 0, 300, 0},
          {16, 0, 151, -21, 300, 0},
          {26, 26, 0, 0, 300, 0}}},
    };
    std::memset(m_discards, 0, sizeof m_discards);
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        for (int i = 0; i < MJ_DISCARD_RECORDS; ++i) {
            int layer = 3;
            while (i < kLayers[layer].first)
                --layer;
            const int j = i - kLayers[layer].first;
            const Line& l = kLayers[layer].positions[p];
            TileRecord& r = m_discards[p][i];
            r.nFace = 1;
            r.nPosition = p;
            r.nX = l.x0 + l.dx * j;
            r.nY = l.y0 + l.dy * j;
            r.nZ = l.z0 + l.dz * j;
        }
    }
}

// ---- Flowers ----

void CMJGame::InitFlowers() {
    std::memset(m_flowers, 0, sizeof m_flowers);
    const int f = std::clamp(GetFlowerCount(), 0, MJ_FLOWER_RECORDS);
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        for (int i = 0; i < f; ++i) {
            TileRecord& r = m_flowers[p][i];
            r.nPosition = p;
            r.nFace = 1;
            switch (p) {
                case 0:
                    r.nX = 0, r.nY = 21 * i, r.nZ = 1000 + i;
                    break;
                case 1:
                    r.nX = 26 * (f - 1 - i), r.nY = 0, r.nZ = 1000 - i;
                    break;
                case 2:
                    r.nX = 0, r.nY = 21 * (f - 1 - i), r.nZ = 1000 - i;
                    break;
                default:
                    r.nX = 26 * i, r.nY = 0, r.nZ = 1000 + i;
                    break;
            }
        }
    }
}

int CMJGame::CountFlowers(int position) {
    if (!ValidPosition(position)) return 0;
    const int f = std::clamp(GetFlowerCount(), 0, MJ_FLOWER_RECORDS);
    int n = 0;
    for (int i = 0; i < f; ++i)
        n += m_flowers[position][i].bUsed ? 1 : 0;
    return n;
}

void CMJGame::GetFlowerAreaRect(int position, RECT* out) {
    if (!out || !ValidPosition(position)) return;
    RECT hand{};
    GetHandRect(position, &hand);
    const int f = GetFlowerCount();
    const bool small = IsSmall();
    RECT neighbour{};
    switch (position) {
        case 0:
            out->left = hand.right;
            out->right = hand.right + 33;
            out->top = hand.top;
            if (small) {
                if (m_nWallCount == 3) {
                    out->top = hand.top + 21;
                } else {
                    GetDiscardRect(1, &neighbour);
                    out->top = neighbour.top;
                }
            }
            out->bottom = out->top + 21 * f + 11;
            break;
        case 1:
            out->right = hand.right;
            if (small) {
                GetDiscardRect(2, &neighbour);
                out->right = neighbour.right;
            }
            out->left = out->right - 26 * f;
            out->top = hand.bottom;
            out->bottom = hand.bottom + 36;
            break;
        case 2:
            out->left = hand.left - 33;
            out->right = hand.left;
            out->bottom = hand.bottom;
            if (small) {
                GetDiscardRect(3, &neighbour);
                out->bottom = neighbour.bottom;
            }
            out->top = out->bottom - (21 * f + 11);
            break;
        default:
            out->left = hand.left;
            if (small) {
                GetDiscardRect(0, &neighbour);
                out->left = neighbour.left;
            }
            out->right = out->left + 26 * f;
            out->bottom = hand.top;
            out->top = hand.top - 36;
            break;
    }
}

void CMJGame::GetUsedFlowerRect(int position, RECT* out) {
    if (!out || !ValidPosition(position)) return;
    GetFlowerAreaRect(position, out);
    const int f = GetFlowerCount();
    const int n = CountFlowers(position);
    switch (position) {
        case 0:
            out->bottom = out->top + 21 * n + 11;
            break;
        case 1:
            out->left += (f - n) * 26;
            break;
        case 2:
            out->top += (f - n) * 21;
            break;
        default:
            out->right = out->left + 26 * n;
            break;
    }
}

void CMJGame::RestoreFlowers() {
    CMJGameData* data = GetGameData();
    rules::GameRecord record;
    if (!data || !data->GetDecodedRecord(&record)) return;
    const int f = std::clamp(GetFlowerCount(), 0, MJ_FLOWER_RECORDS);
    for (int c = 0; c < m_nPlayerCount && c < rules::kRecordChairs; ++c) {
        const int p = PositionFromChair(c);
        if (!ValidPosition(p)) continue;
        FillFromList(m_flowers[p], f, record.melds.flowers[c], record.melds.flowerCount[c]);
    }
}

void CMJGame::AddFlower(int position, int tile) {
    if (!ValidPosition(position)) return;
    const int f = std::clamp(GetFlowerCount(), 0, MJ_FLOWER_RECORDS);
    for (int i = 0; i < f; ++i) {
        TileRecord& r = m_flowers[position][i];
        if (r.bUsed) continue;
        r.bUsed = 1;
        r.nTile = tile;
        return;
    }
}

// ---- Binding ----

namespace {

// Binds the records of one position that are in use and not shown (thrown tile, discards,
// flowers): a pooled entity each, with its picture placed in the area.
void BindRecords(CMJGame2* game, int kind, int position, TileRecord* records, int count,
                 const RECT& area) {
    for (int i = 0; i < count; ++i) {
        TileRecord& r = records[i];
        if (!r.bUsed || r.nObject) continue;
        TileBinding* b = game->TakeBinding(&r, kind, position, kind == TILE_KIND_THROWN ? 0 : i);
        if (!b) return;
        ImageEntity* e = b->entity;
        if (!e) continue;
        int w = 0, h = 0;
        if (kind == TILE_KIND_THROWN) {
            w = game->m_nLargeWidth;
            h = game->m_nLargeHeight;
            e->Init(game->Picture(PIC_LARGE_FACES), game->GetFaceImageIndex(r.nTile) * w, 0, w, h,
                    kKeyColor);
        } else {
            const bool column = position == 0 || position == 2;
            w = column ? 33 : 26;
            h = column ? 32 : 36;
            if (r.nFace || kind == TILE_KIND_FLOWER) {
                e->Init(game->Picture(PIC_MIDDLE0 + position), game->GetFaceImageIndex(r.nTile) * w,
                        0, w, h, kKeyColor);
            } else {
                e->Init(game->Picture(column ? PIC_BACK0 : PIC_BACK1), 0, 0, w, h, kKeyColor);
            }
        }
        e->SetPosition(area.left + r.nX + w / 2 + 1, area.top + r.nY + h / 2 + 1);
        e->SetSize(w, h);
        game->ShowObject(e, 1);
    }
}

}  // namespace

void CMJGame2::BindThrownTile(int position) {
    if (!ValidPosition(position)) return;
    ValidateBindings();
    RECT area{};
    GetThrownTileRect(position, &area);
    BindRecords(this, TILE_KIND_THROWN, position, &m_thrown[position], 1, area);
}

void CMJGame2::BindDiscards(int position) {
    if (!ValidPosition(position)) return;
    ValidateBindings();
    RECT area{};
    GetDiscardRect(position, &area);
    BindRecords(this, TILE_KIND_DISCARD, position, m_discards[position], MJ_DISCARD_RECORDS, area);
}

void CMJGame2::BindFlowers(int position) {
    if (!ValidPosition(position)) return;
    ValidateBindings();
    RECT area{};
    GetFlowerAreaRect(position, &area);
    BindRecords(this, TILE_KIND_FLOWER, position, m_flowers[position],
                std::clamp(GetFlowerCount(), 0, MJ_FLOWER_RECORDS), area);
}
