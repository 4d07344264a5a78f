// Melds: a chi, peng or gang laid open in the melding position's hand area. The meld's tiles
// leave the hand (the takes), the meld takes the highest free group of four hand records
// (records 17, 13, 9, 5 downwards), and each tile gets its place in the group by the position
// it was taken from: the taken tile lies turned towards the giver. After a resynchronisation
// every meld of the game record is placed again.
#include <algorithm>

#include "mahjong/MJGameApp.h"

namespace {

// Ints of a meld body (the 16 words of a meld-done notification or a do-request).
constexpr int kMeldChair = 3;
constexpr int kGiverChair = 4;
constexpr int kTileX = 5;
constexpr int kTileH1 = 6;
constexpr int kTileH2 = 7;
constexpr int kTileH3 = 8;
constexpr int kReplacement = 10;

// One tile of a meld group: which tile of the body, whether it lies turned towards the giver
// (or, for a concealed gang, face down), and its offset from the group's origin.
enum MeldTile : int { X = kTileX, H1 = kTileH1, H2 = kTileH2, H3 = kTileH3 };
struct Cell {
    MeldTile tile;
    int turned;
    int dx;
    int dy;
};

// Chi and peng, by melding position and the giver's position (records e, e-1, e-2). The row of
// the position itself is never used.
const Cell kChiPeng[4][4][3] = {
    {{},
     {{X, 1, 0, 0}, {H1, 0, 0, 25}, {H2, 0, 0, 46}},
     {{H1, 0, 0, 0}, {X, 0, 0, 21}, {H2, 0, 0, 42}},
     {{H1, 0, 0, 0}, {H2, 0, 0, 21}, {X, 1, 0, 42}}},
    {{{H1, 0, -26, 0}, {H2, 0, -52, 0}, {X, 1, -85, 0}},
     {},
     {{X, 1, -33, 0}, {H1, 0, -59, 0}, {H2, 0, -85, 0}},
     {{H1, 0, -26, 0}, {X, 0, -52, 0}, {H2, 0, -78, 0}}},
    {{{H1, 0, 0, -32}, {X, 0, 0, -53}, {H2, 0, 0, -74}},
     {{X, 0, 0, -32}, {H1, 0, 0, -53}, {H2, 1, 7, -78}},
     {},
     {{X, 1, 7, -36}, {H1, 0, 0, -57}, {H2, 0, 0, -78}}},
    {{{X, 1, 0, 4}, {H1, 0, 33, 0}, {H2, 0, 59, 0}},
     {{H1, 0, 0, 0}, {X, 0, 26, 0}, {H2, 0, 52, 0}},
     {{H1, 0, 0, 0}, {H2, 0, 26, 0}, {X, 1, 52, 4}},
     {}},
};

// Gang on a discard (records e .. e-3); X lies over the row.
const Cell kGang[4][4][4] = {
    {{},
     {{H1, 1, 0, 0}, {H2, 0, 0, 25}, {H3, 0, 0, 46}, {X, 0, 0, 14}},
     {{H1, 0, 0, 0}, {H2, 0, 0, 21}, {H3, 0, 0, 42}, {X, 0, 0, 10}},
     {{H1, 0, 0, 0}, {H2, 0, 0, 21}, {H3, 1, 0, 42}, {X, 0, 0, 10}}},
    {{{X, 0, -52, -11}, {H1, 0, -26, 0}, {H2, 0, -52, 0}, {H3, 1, -85, 0}},
     {},
     {{X, 0, -59, -11}, {H1, 1, -33, 0}, {H2, 0, -59, 0}, {H3, 0, -85, 0}},
     {{X, 0, -52, -11}, {H1, 0, -26, 0}, {H2, 0, -52, 0}, {H3, 0, -78, 0}}},
    {{{X, 0, 0, -64}, {H1, 0, 0, -32}, {H2, 0, 0, -53}, {H3, 0, 0, -74}},
     {{X, 0, 0, -64}, {H1, 0, 0, -32}, {H2, 0, 0, -53}, {H3, 1, 7, -78}},
     {},
     {{X, 0, 0, -68}, {H1, 1, 7, -36}, {H2, 0, 0, -57}, {H3, 0, 0, -78}}},
    {{{H1, 1, 0, 4}, {H2, 0, 33, 0}, {H3, 0, 59, 0}, {X, 0, 33, -11}},
     {{H1, 0, 0, 0}, {H2, 0, 26, 0}, {H3, 0, 52, 0}, {X, 0, 26, -11}},
     {{H1, 0, 0, 0}, {H2, 0, 26, 0}, {H3, 1, 52, 4}, {X, 0, 26, -11}},
     {}},
};

// Concealed gang: turned = 1 marks the three tiles lying face down; the other lies over them.
const Cell kSelfGang[4][4] = {
    {{X, 1, 0, 0}, {H1, 1, 0, 21}, {H2, 1, 0, 42}, {H3, 0, 0, 10}},
    {{X, 0, -52, -11}, {H1, 1, -26, 0}, {H2, 1, -52, 0}, {H3, 1, -78, 0}},
    {{X, 0, 0, -64}, {H1, 1, 0, -32}, {H2, 1, 0, -53}, {H3, 1, 0, -74}},
    {{H1, 1, 0, 0}, {H2, 1, 26, 0}, {H3, 1, 52, 0}, {X, 0, 26, -11}},
};

bool ValidPosition(int position) {
    return position >= 0 && position < MJ_POSITIONS;
}

// The first free meld group's top record (17, 13, 9, 5), or -1.
int FreeGroup(const TileRecord* hand) {
    for (int e = 17; e >= 5; e -= 4) {
        if (!hand[e].bUsed) return e;
    }
    return -1;
}

// The giver's position as the tables know it: an unknown giver, or the melder itself, lays the
// meld as if taken from the opposite seat (nothing turned).
int GiverRow(CMJGame* game, int position, const int* body) {
    const int giver = game->PositionFromChair(body[kGiverChair]);
    if (!ValidPosition(giver) || giver == position) return game->OppositePosition(position);
    return giver;
}

}  // namespace

// Lays a meld of n cells into the first free group of the position; face 0 for cells marked
// face down (concealed gangs), direction turned towards the giver for turned cells.
static void LayMeld(CMJGame* game, int position, const int* body, const Cell* cells, int n,
                    int meld, int giver, bool concealed, int fourthFace) {
    TileRecord* hand = game->m_hands[position];
    const int e = FreeGroup(hand);
    if (e < 0) {
        game->Log("吃碰杠错误：已无空闲的牌组");
        return;
    }
    const int group = (17 - e) / 4;
    const int length = game->GetHandLength(position);
    int x0 = 0, y0 = 0;
    switch (position) {
        case 0:
            y0 = 67 * group;
            break;
        case 1:
            x0 = length - 85 * group;
            y0 = game->GetMeldRowY(1);
            break;
        case 2:
            x0 = game->GetMeldRowX(2);
            y0 = length - 67 * group;
            break;
        default:
            x0 = 85 * group;
            y0 = game->GetMeldRowY(3);
            break;
    }
    const int normal = game->OppositePosition(position);
    for (int i = 0; i < n; ++i) {
        const Cell& c = cells[i];
        TileRecord& r = hand[e - i];
        r.nTile = body[c.tile];
        r.bUsed = 1;
        r.bStanding = 0;
        r.bRaised = 0;
        r.bDisabled = 0;
        r.nMeld = meld;
        r.nX = x0 + c.dx;
        r.nY = y0 + c.dy;
        if (concealed) {
            r.nFace = c.turned ? 0 : fourthFace;
            r.nDirection = normal;
        } else {
            r.nFace = 1;
            r.nDirection = c.turned ? giver : normal;
        }
    }
}

static void PlaceThree(CMJGame* game, int position, const int* body, int meld) {
    const int giver = GiverRow(game, position, body);
    LayMeld(game, position, body, kChiPeng[position][giver], 3, meld, giver, false, 1);
}

// ---- Dispatch ----

namespace {

using PlaceOperation = void (CMJGame::*)(const int*);

// The operation of a position 0..3 (any other position: nothing).
void Dispatch(CMJGame* game, int position, const int* body, const PlaceOperation (&ops)[4]) {
    if (!body || !ValidPosition(position)) return;
    const PlaceOperation op = ops[position];
    (game->*op)(body);
}

}  // namespace

void CMJGame::PlaceChi(int position, const int* body) {
    static const PlaceOperation kOps[4] = {&CMJGame::PlaceChi0, &CMJGame::PlaceChi1,
                                           &CMJGame::PlaceChi2, &CMJGame::PlaceChi3};
    Dispatch(this, position, body, kOps);
}

void CMJGame::PlacePeng(int position, const int* body) {
    static const PlaceOperation kOps[4] = {&CMJGame::PlacePeng0, &CMJGame::PlacePeng1,
                                           &CMJGame::PlacePeng2, &CMJGame::PlacePeng3};
    Dispatch(this, position, body, kOps);
}

void CMJGame::PlaceGang(int position, const int* body) {
    static const PlaceOperation kOps[4] = {&CMJGame::PlaceGang0, &CMJGame::PlaceGang1,
                                           &CMJGame::PlaceGang2, &CMJGame::PlaceGang3};
    Dispatch(this, position, body, kOps);
}

void CMJGame::PlaceSelfGang(int position, const int* body) {
    static const PlaceOperation kOps[4] = {&CMJGame::PlaceSelfGang0, &CMJGame::PlaceSelfGang1,
                                           &CMJGame::PlaceSelfGang2, &CMJGame::PlaceSelfGang3};
    Dispatch(this, position, body, kOps);
}

void CMJGame::PlaceAnnouncedGang(int position, const int* body) {
    static const PlaceOperation kOps[4] = {
        &CMJGame::PlaceAnnouncedGang0, &CMJGame::PlaceAnnouncedGang1, &CMJGame::PlaceAnnouncedGang2,
        &CMJGame::PlaceAnnouncedGang3};
    Dispatch(this, position, body, kOps);
}

// ---- Per position ----

namespace {

void Chi(CMJGame* game, int position, const int* body) {
    game->TakeTwoFromHand(position, body);
    PlaceThree(game, position, body, MELD_CHI);
}

void Peng(CMJGame* game, int position, const int* body) {
    game->TakeTwoFromHand(position, body);
    PlaceThree(game, position, body, MELD_PENG);
}

void Gang(CMJGame* game, int position, const int* body) {
    game->TakeThreeFromHand(position, body);
    const int giver = GiverRow(game, position, body);
    LayMeld(game, position, body, kGang[position][giver], 4, MELD_GANG, giver, false, 1);
}

void SelfGang(CMJGame* game, int position, const int* body) {
    game->TakeFourFromHand(position, body);
    // The fourth tile shows as the record says; the own seat always sees its own face.
    CMJGameData* data = game->GetGameData();
    CGameApp* app = CGameApp::Get();
    int face = data ? (data->GetGangDisplayFlag() ? 1 : 0) : 0;
    if (position == 3 && app && !app->IsLooker()) face = 1;
    LayMeld(game, position, body, kSelfGang[position], 4, MELD_GANG,
            game->OppositePosition(position), true, face);
}

void AnnouncedGang(CMJGame* game, int position, const int* body) {
    game->TakeOneFromHand(position, body);
    TileRecord* hand = game->m_hands[position];
    const int key = game->GetSortKey(body[kTileX]);
    for (int e = 17; e >= 5; e -= 4) {
        if (!hand[e].bUsed || game->GetSortKey(hand[e].nTile) != key) continue;
        for (int i = 0; i < 4; ++i)
            hand[e - i].nMeld = MELD_GANG;
        TileRecord& added = hand[e - 3];
        added.nTile = body[kTileX];
        added.bUsed = 1;
        added.nFace = 1;
        added.bStanding = 0;
        added.bRaised = 0;
        added.bDisabled = 0;
        added.nDirection = game->OppositePosition(position);
        added.nX = position == 0 ? 0 : hand[e - 1].nX;
        added.nY = hand[e - 1].nY - 11;
        if (position == 1 || position == 2) added.nZ = hand[e].nZ + 1;
        return;
    }
}

}  // namespace

void CMJGame2::PlaceChi0(const int* body) {
    Chi(this, 0, body);
}
void CMJGame2::PlaceChi1(const int* body) {
    Chi(this, 1, body);
}
void CMJGame2::PlaceChi2(const int* body) {
    Chi(this, 2, body);
}
void CMJGame2::PlaceChi3(const int* body) {
    Chi(this, 3, body);
}
void CMJGame2::PlacePeng0(const int* body) {
    Peng(this, 0, body);
}
void CMJGame2::PlacePeng1(const int* body) {
    Peng(this, 1, body);
}
void CMJGame2::PlacePeng2(const int* body) {
    Peng(this, 2, body);
}
void CMJGame2::PlacePeng3(const int* body) {
    Peng(this, 3, body);
}
void CMJGame2::PlaceGang0(const int* body) {
    Gang(this, 0, body);
}
void CMJGame2::PlaceGang1(const int* body) {
    Gang(this, 1, body);
}
void CMJGame2::PlaceGang2(const int* body) {
    Gang(this, 2, body);
}
void CMJGame2::PlaceGang3(const int* body) {
    Gang(this, 3, body);
}
void CMJGame2::PlaceSelfGang0(const int* body) {
    SelfGang(this, 0, body);
}
void CMJGame2::PlaceSelfGang1(const int* body) {
    SelfGang(this, 1, body);
}
void CMJGame2::PlaceSelfGang2(const int* body) {
    SelfGang(this, 2, body);
}
void CMJGame2::PlaceSelfGang3(const int* body) {
    SelfGang(this, 3, body);
}
void CMJGame2::PlaceAnnouncedGang0(const int* body) {
    AnnouncedGang(this, 0, body);
}
void CMJGame2::PlaceAnnouncedGang1(const int* body) {
    AnnouncedGang(this, 1, body);
}
void CMJGame2::PlaceAnnouncedGang2(const int* body) {
    AnnouncedGang(this, 2, body);
}
void CMJGame2::PlaceAnnouncedGang3(const int* body) {
    AnnouncedGang(this, 3, body);
}

// ---- Taking the meld's tiles out of the hand ----

namespace {

// The hand's last records leave the run (a hidden hand: which tiles left is unknown).
void DropLast(CMJGame* game, int position, int count) {
    TileRecord* hand = game->m_hands[position];
    const int k = game->GetLastHandIndex(position);
    for (int i = 0; i < count; ++i) {
        const int index = k - i;
        if (index < 1) break;
        hand[index].bUsed = 0;
        hand[index].bStanding = 0;
    }
}

// The takes of the gangs (this game's versions): the listed tiles leave a known hand and the
// caught tile takes its sorted place; a hidden hand loses its last three records and its caught
// tile.
void TakeForGang(CMJGame* game, int position, const int* body, std::initializer_list<int> tiles) {
    if (!ValidPosition(position) || !body) return;
    TileRecord* hand = game->m_hands[position];
    if (game->IsHandKnown(position)) {
        for (int word : tiles)
            game->RemoveHandTile(position, body[word]);
        game->InsertCaughtTile(position);
    } else {
        DropLast(game, position, 3);
        hand[0].bUsed = 0;
        hand[0].bStanding = 0;
    }
}

// The layers below this game put the replacement tile into the caught place at once.
void TakeReplacement(CMJGame* game, int position, const int* body) {
    const int tile = body[kReplacement];
    if (tile < 0 || tile > rules::kMaxTileId) return;
    TileRecord& caught = game->m_hands[position][0];
    caught.nTile = game->IsHandKnown(position) ? tile : TILE_UNKNOWN;
    caught.bUsed = 1;
    caught.bStanding = 1;
    caught.nFace = game->IsHandKnown(position) ? 1 : (position == 3 ? 1 : 2);
    caught.nDirection = game->OppositePosition(position);
}

}  // namespace

void CMJGame::TakeTwoFromHand(int position, const int* body) {
    if (!ValidPosition(position) || !body) return;
    if (IsHandKnown(position)) {
        RemoveHandTile(position, body[kTileH1]);
        RemoveHandTile(position, body[kTileH2]);
        MoveFirstTileToCaught(position);
        return;
    }
    DropLast(this, position, 3);
    m_hands[position][0].bUsed = 1;
    m_hands[position][0].bStanding = 1;
}

void CMJGame::TakeThreeFromHand(int position, const int* body) {
    TakeForGang(this, position, body, {kTileH1, kTileH2, kTileH3});
    if (ValidPosition(position) && body) TakeReplacement(this, position, body);
}

void CMJGame::TakeFourFromHand(int position, const int* body) {
    TakeForGang(this, position, body, {kTileH1, kTileH2, kTileH3, kTileX});
    if (ValidPosition(position) && body) TakeReplacement(this, position, body);
}

void CMJGame::TakeOneFromHand(int position, const int* body) {
    if (!ValidPosition(position) || !body) return;
    if (IsHandKnown(position)) {
        RemoveHandTile(position, body[kTileX]);
        InsertCaughtTile(position);
    }
    m_hands[position][0].bUsed = 0;
    m_hands[position][0].bStanding = 0;
    TakeReplacement(this, position, body);
}

void CMJGameEx::TakeThreeFromHand(int position, const int* body) {
    TakeForGang(this, position, body, {kTileH1, kTileH2, kTileH3});
}

void CMJGameEx::TakeFourFromHand(int position, const int* body) {
    TakeForGang(this, position, body, {kTileH1, kTileH2, kTileH3, kTileX});
}

void CMJGameEx::TakeOneFromHand(int position, const int* body) {
    if (!ValidPosition(position) || !body) return;
    if (IsHandKnown(position)) {
        RemoveHandTile(position, body[kTileX]);
        InsertCaughtTile(position);
    }
    m_hands[position][0].bUsed = 0;
    m_hands[position][0].bStanding = 0;
}

// ---- Rebuilding from the game record ----

void CMJGame::RebuildMelds() {
    CGameApp* app = CGameApp::Get();
    const bool looker = app && app->IsLooker();
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        for (int i = 1; i <= 13; ++i) {
            m_hands[p][i].bUsed = 1;
            m_hands[p][i].bStanding = 1;
        }
    }
    if (looker) {
        for (int i = 0; i <= 13; ++i)
            m_hands[3][i].nTile = TILE_UNKNOWN;
    }
    CMJGameData* data = GetGameData();
    rules::GameRecord record;
    if (!data || !data->GetDecodedRecord(&record)) return;
    const rules::MeldBlock& m = record.melds;
    const int chairs = std::min(m_nPlayerCount, rules::kRecordChairs);
    enum Kind { kPeng, kChi, kGang, kAnnounced, kSelf };
    for (int kind : {kPeng, kChi, kGang, kAnnounced, kSelf}) {
        for (int c = 0; c < chairs; ++c) {
            const int p = PositionFromChair(c);
            if (!ValidPosition(p)) continue;
            const rules::MeldUnit* units = nullptr;
            int count = 0;
            switch (kind) {
                case kPeng:
                    units = m.peng[c], count = m.pengCount[c];
                    break;
                case kChi:
                    units = m.chi[c], count = m.chiCount[c];
                    break;
                case kGang:
                    units = m.mingGang[c], count = m.mingGangCount[c];
                    break;
                case kAnnounced:
                    units = m.pengGang[c], count = m.pengGangCount[c];
                    break;
                default:
                    units = m.anGang[c], count = m.anGangCount[c];
                    break;
            }
            count = std::clamp(count, 0, rules::kMaxMelds);
            for (int i = 0; i < count; ++i) {
                const rules::MeldUnit& u = units[i];
                int body[16] = {};
                body[kMeldChair] = c;
                body[kGiverChair] = u.source;
                if (kind == kPeng || kind == kChi) {
                    body[kTileX] = u.ids[2];
                    body[kTileH1] = u.ids[0];
                    body[kTileH2] = u.ids[1];
                    body[kTileH3] = -1;
                } else {
                    body[kTileX] = u.ids[3];
                    body[kTileH1] = u.ids[0];
                    body[kTileH2] = u.ids[1];
                    body[kTileH3] = u.ids[2];
                }
                switch (kind) {
                    case kPeng:
                        PlacePeng(p, body);
                        break;
                    case kChi:
                        PlaceChi(p, body);
                        break;
                    case kGang:
                        PlaceGang(p, body);
                        break;
                    case kAnnounced:
                        PlaceAnnouncedGang(p, body);
                        break;
                    default:
                        PlaceSelfGang(p, body);
                        break;
                }
            }
        }
    }
}
