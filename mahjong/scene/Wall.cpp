// The wall: stacks of two tiles along the four sides of the info box. Each side shows the wall
// of one chair; the records are laid out per side, emptied from the game record (the head taken
// in order from the deal's start, the tail backwards for replacement tiles, the face-up tile
// stepped over) and bound to pooled entities.
#include <algorithm>
#include <cstring>

#include "mahjong/MJGameApp.h"
#include "rules/TableUtils.h"

namespace {

constexpr COLORREF kKeyColor = 0xff00ff;
// Entity sizes of a column tile (sides 0, 2) and a row tile (sides 1, 3).
constexpr int kColumnTileWidth = 23;
constexpr int kColumnTileHeight = 22;
constexpr int kRowTileWidth = 16;
constexpr int kRowTileHeight = 27;

}  // namespace

// The own chair for the wall's arithmetic: a chair that is not at the table yet counts as
// chair 0, so that no side names a wall outside the four.
static int WallChair(CMJGame* game) {
    CGameApp* app = CGameApp::Get();
    const int chair = app ? app->GetChair() : 0;
    const int n = game->GetPlayerCount() == 3 ? 3 : 4;
    return chair >= 0 && chair < n ? chair : 0;
}

int CMJGame::GetWallFirstRecord(int side) {
    int stacks[4] = {};
    GetWallStacks(stacks);
    const int c = WallChair(this);
    if (m_nWallCount != 3) {
        const int wall = (c + side % 4 + 4) % 4;
        int sum = 0;
        for (int i = 0; i < wall; ++i)
            sum += stacks[i];
        return 2 * sum;
    }
    switch (c) {
        case 0:
            if (side == 2) return 2 * stacks[0];
            if (side == 3) return 2 * (stacks[0] + stacks[1]);
            return 0;
        case 1:
            if (side == 0) return 2 * stacks[0];
            if (side == 2) return 2 * (stacks[0] + stacks[1]);
            return 0;
        case 2:
            if (side == 0) return 2 * (stacks[0] + stacks[1]);
            if (side == 3) return 2 * stacks[0];
            return 0;
        default:
            return 0;
    }
}

void CMJGame::GetWallStacks(int* stacks) {
    if (!stacks) return;
    // Wall counts and remainders outside the table below leave no stacks at all.
    std::fill(stacks, stacks + 4, 0);
    const int total = GetTotalTiles();
    const int c = m_nWallCount;
    if (c != 3 && c != 4) return;
    const int q = total / (2 * c);
    const int r = total % (2 * c);
    if (c == 4) {
        switch (r) {
            case 0:
                stacks[0] = stacks[1] = stacks[2] = stacks[3] = q;
                break;
            case 2:
                stacks[0] = q + 1;
                stacks[1] = stacks[2] = stacks[3] = q;
                break;
            case 4:
                stacks[0] = stacks[2] = q + 1;
                stacks[1] = stacks[3] = q;
                break;
            case 6:
                stacks[0] = stacks[1] = stacks[2] = q + 1;
                stacks[3] = q;
                break;
            default:
                break;
        }
        return;
    }
    switch (r) {
        case 0:
            stacks[0] = stacks[1] = stacks[3] = q;
            break;
        case 2:
            stacks[0] = q + 1;
            stacks[1] = stacks[3] = q;
            break;
        case 4:
            stacks[0] = stacks[3] = q + 1;
            stacks[1] = q;
            break;
        default:
            break;
    }
}

int CMJGame::GetSideStacks(int side) {
    int stacks[4] = {};
    GetWallStacks(stacks);
    const int c = WallChair(this);
    if (m_nPlayerCount != 3) return stacks[(c + side % 4 + 4) % 4];
    static const int kThree[3][4] = {{0, 2, 1, 3}, {1, 2, 3, 0}, {3, 2, 0, 1}};
    if (side < 0 || side > 3) return stacks[2];
    return stacks[kThree[c][side]];
}

void CMJGame::SetWallInUse(int flag) {
    const int total = std::min(GetTotalTiles(), MJ_WALL_RECORDS);
    for (int i = 0; i < total; ++i)
        m_wall[i].bUsed = flag;
}

void CMJGame::GetWallRect(int side, RECT* out) {
    if (!out) return;
    const int n = GetSideStacks(side);
    RECT box{};
    GetInfoBoxRect(&box);
    const bool three = m_nWallCount == 3;
    // A row of n stacks is 17n long and 36 deep, a column 13n + 20 long and 22 deep.
    const int rowLength = 17 * n;
    const int columnLength = 13 * n + 20;
    // Four walls close a square around the info box, each wall covering one corner: the top row
    // the top-left one, the right column the top-right one, the bottom row the bottom-right one
    // and the left column the bottom-left one. So the hole they close is as wide as a row less
    // a column's depth and as high as a column less a row's depth (never smaller than the
    // box), centred on the box (the small table's box stands higher in it); laid along the box
    // itself (212 x 120), walls of 17 stacks would run far past each other's ends. Three walls
    // stand along the box.
    RECT hole = box;
    if (!three) {
        const int rowStacks = std::max(GetSideStacks(1), GetSideStacks(3));
        const int columnStacks = std::max(GetSideStacks(0), GetSideStacks(2));
        const int width = std::max(17 * rowStacks - 22, int(box.right - box.left));
        const int height = std::max(13 * columnStacks + 20 - 36, int(box.bottom - box.top));
        hole.left = (box.left + box.right) / 2 - width / 2;
        hole.top = (box.top + box.bottom) / 2 + GetInfoBoxLift() - height / 2;
        hole.right = hole.left + width;
        hole.bottom = hole.top + height;
    }
    switch (side) {
        case 0: {
            const int top = three ? hole.bottom - columnLength : hole.top;
            *out = RECT{hole.left - 22, top, hole.left, top + columnLength};
            break;
        }
        case 1:
            *out = RECT{hole.right - rowLength, hole.top - 36, hole.right, hole.top};
            break;
        case 2:
            *out = RECT{hole.right, hole.bottom - columnLength, hole.right + 22, hole.bottom};
            break;
        case 3: {
            const int left =
                three ? hole.left + ((hole.right - hole.left) / 2 - rowLength / 2) : hole.left;
            *out = RECT{left, hole.bottom, left + rowLength, hole.bottom + 36};
            break;
        }
        default:
            break;
    }
}

void CMJGame::GetWallTileRect(int record, RECT* out) {
    if (!out || record < 0 || record >= MJ_WALL_RECORDS) return;
    const TileRecord& r = m_wall[record];
    RECT side{};
    GetWallRect(r.nPosition, &side);
    const bool column = r.nPosition == 0 || r.nPosition == 2;
    out->left = side.left + r.nX;
    out->top = side.top + r.nY;
    out->right = out->left + (column ? 22 : 17);
    out->bottom = out->top + (column ? 13 : 26);
}

void CMJGame::GetShownWallTileRect(RECT* out) {
    if (!out) return;
    *out = RECT{};
    CMJGameData* data = GetGameData();
    if (!data || !data->HasFaceUpTile()) return;
    const int index = data->GetFaceUpIndex();
    if (index < 0 || index >= MJ_WALL_RECORDS) return;
    if (!m_wall[index].bUsed || !m_wall[index].nFace) return;
    GetWallTileRect(index, out);
}

void CMJGame::GetShownTileZoomRect(RECT* out) {
    if (!out) return;
    RECT shown{};
    GetShownWallTileRect(&shown);
    *out = RECT{};
    if (shown.right == shown.left && shown.bottom == shown.top) return;
    // The large picture of the view-mode-1 skin (42 x 60), centred on the wall tile.
    const int cx = (shown.left + shown.right) / 2;
    const int cy = (shown.top + shown.bottom) / 2;
    out->left = cx - 21;
    out->top = cy - 30;
    out->right = out->left + 42;
    out->bottom = out->top + 60;
}

void CMJGame2::ClearWall() {
    std::memset(m_wall, 0, sizeof m_wall);
    for (int side = 0; side < 4; ++side) {
        RECT rc{};
        GetWallRect(side, &rc);
        const int n = GetSideStacks(side);
        const int first = GetWallFirstRecord(side);
        const int width = rc.right - rc.left;
        const int height = rc.bottom - rc.top;
        for (int k = 0; k < n; ++k) {
            const int a = first + 2 * k;
            const int b = a + 1;
            if (a < 0 || b >= MJ_WALL_RECORDS) break;
            TileRecord& ra = m_wall[a];
            TileRecord& rb = m_wall[b];
            ra.nPosition = rb.nPosition = side;
            switch (side) {
                case 0:
                    ra.nX = rb.nX = 0;
                    ra.nY = height - m_nWallSideStep * (k + 1) - 2 * m_nWallLift;
                    rb.nY = ra.nY + 9;
                    ra.nZ = 1400 - a;
                    rb.nZ = 1200 - a;
                    break;
                case 1:
                    ra.nX = rb.nX = m_nWallRowStep * k;
                    ra.nY = 0;
                    rb.nY = m_nWallLift;
                    ra.nZ = 1200;
                    rb.nZ = 1000;
                    break;
                case 2:
                    ra.nX = rb.nX = 0;
                    ra.nY = m_nWallSideStep * k;
                    rb.nY = ra.nY + m_nWallLift;
                    ra.nZ = a + 1400;
                    rb.nZ = a + 1200;
                    break;
                default:
                    ra.nX = rb.nX = width - m_nWallRowStep * (k + 1);
                    ra.nY = 0;
                    rb.nY = m_nWallLift;
                    ra.nZ = 1600;
                    rb.nZ = 1400;
                    break;
            }
        }
    }
}

void CMJGame2::BindWall() {
    ValidateBindings();
    const int total = std::min(GetTotalTiles(), MJ_WALL_RECORDS);
    for (int i = 0; i < total; ++i) {
        TileRecord& r = m_wall[i];
        if (!r.bUsed || r.nObject) continue;
        TileBinding* b = TakeBinding(&r, TILE_KIND_WALL, r.nPosition, i);
        if (!b) return;
        ImageEntity* e = b->entity;
        if (!e) continue;
        const bool column = r.nPosition == 0 || r.nPosition == 2;
        const int w = column ? kColumnTileWidth : kRowTileWidth;
        const int h = column ? kColumnTileHeight : kRowTileHeight;
        if (r.nFace) {
            const int cell =
                GetFaceImageIndex(r.nTile) * (column ? m_nWallSideCell : m_nWallRowStep);
            e->Init(m_pictures[column ? PIC_WALL_FACE0 : PIC_WALL_FACE1], cell, 0, w, h, kKeyColor);
        } else {
            e->Init(m_pictures[column ? PIC_WALL_BACK0 : PIC_WALL_BACK1], 0, 0, w, h, kKeyColor);
        }
        RECT rc{};
        GetWallRect(r.nPosition, &rc);
        e->SetPosition(rc.left + r.nX + w / 2 + 1, rc.top + r.nY + h / 2 + 1);
        e->SetSize(w, h);
        ShowObject(e, 1);
    }
}

void CMJGame2::DrawShownTileZoom(CDC* /*dc*/) {}

void CMJGame2::UpdateWall() {
    CMJGameData* data = GetGameData();
    if (!data) return;
    const int total = std::min(GetTotalTiles(), MJ_WALL_RECORDS);
    if (total <= 0) return;
    const int faceUp = data->HasFaceUpTile() ? data->GetFaceUpIndex() : -1;
    if (faceUp >= 0 && faceUp < total) {
        m_wall[faceUp].nFace = 1;
        m_wall[faceUp].nTile = data->GetFaceUpTile();
    }
    TakeWallTail(data->GetTailTaken());
    // The head: from the deal's start up to the next tile to be caught.
    const int start = data->GetHeadStart();
    const int head = data->GetNextHead();
    for (int i = 0; i < total; ++i) {
        const int index = ((start + i) % total + total) % total;
        if (index == head) break;
        m_wall[index].bUsed = 0;
    }
}

int CMJGame2::TakeWallTail(int tailCount) {
    CMJGameData* data = GetGameData();
    const int total = std::min(GetTotalTiles(), MJ_WALL_RECORDS);
    if (!data || total <= 0) return 0;
    const int start = data->GetHeadStart();
    const int skip = data->HasFaceUpTile() ? data->GetFaceUpIndex() : -1;
    // Stepping over the face-up tile counts two at once, so the walk stops on reaching the
    // count rather than on meeting it, and never takes more than the wall holds.
    int taken = 0;
    int skipped = 0;
    for (int steps = 0; taken < tailCount && steps < total; ++steps) {
        const int index = rules::GetWallTailIndex(start, skip, total, &taken, &skipped);
        if (index >= 0 && index < total) m_wall[index].bUsed = 0;
    }
    return taken;
}
