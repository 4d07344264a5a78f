// The mahjong layer: the tests of the players' requests, the arbitration between claims, and the
// execution of claims, flowers and hu requests.
#include <algorithm>
#include <cstring>

#include "rules/MJTableLogic.h"
#include "rules/RulesEnv.h"

namespace rules {

namespace {

// With option 0x20000 on, a running streak of thrown jokers, whichever chair it belongs to, bars
// peng, chi and ming gang on a discard. The hu tests do not ask it. OnPlainThrown ends the streak.
bool StreakBlocks(const CMJTableLogic& t) {
    return (t.m_dwOptions & 0x20000) && t.m_nJokerStreakChair != -1 && t.m_nJokerStreak != 0;
}

}  // namespace

// Ties a requested tile to the place the request claims for it: the right owner and the right
// state. Negative ids are turned away before the card lookups.
bool CMJTableLogic::TileFrom(int tile, int owner, int status) {
    return tile >= 0 && GetCardOwner(tile) == owner && GetCardStatus(tile) == status;
}

// Takes a claimed tile out of the thrower's row of discards, so that it shows up in the claimant's
// meld and not in both. Returns 0 when the tile is not in the row.
int CMJTableLogic::OutCardsRemove(int chair, int tile) {
    if (!Chair(chair)) return 0;
    auto& out = m_OutCards[chair];
    const auto it = std::find(out.begin(), out.end(), tile);
    if (it == out.end()) return 0;
    out.erase(it);
    return 1;
}

// ---- Request tests ------------------------------------------------------------------------------

int CMJTableLogic::IsValidPeng(const int* request) {
    if (!IsHandRunning()) return 0;
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair) || !Chair(source) || chair == source) return 0;
    // PlayCards opens the claims through SetStatus100; a peng, a chi or a draw closes them again.
    if (!(m_dwStatus & ST_CLAIMS_OPEN)) return 0;
    if (!AreCardsInHand(chair, request + req::kOwn, 2)) return 0;
    if (!TileFrom(tile, source, CARD_PLAYED) || StreakBlocks(*this)) return 0;
    // Two tests are needed: this one asks whether the hand's counts allow a peng at all, and
    // CanPeng below asks whether the two tiles named in the request really form it.
    if (!CanPengOn(chair, tile)) return 0;
    int hand[2] = {request[req::kOwn], request[req::kOwn + 1]};
    int out[2];
    return CanPeng(hand, 2, tile, m_nJokerID, m_nJokerID2, m_dwOptions, out) != 0;
}

// Stricter than peng about the seat: the claimant must be the chair after the thrower and also the
// current chair. Both hold right after a throw, because PlayCards has already moved the turn on.
int CMJTableLogic::IsValidChi(const int* request) {
    if (!IsHandRunning()) return 0;
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair) || !Chair(source)) return 0;
    if (chair != m_nCurrentChair || chair != NextChair(source)) return 0;
    if (!(m_dwStatus & ST_CLAIMS_OPEN)) return 0;
    if (!AreCardsInHand(chair, request + req::kOwn, 2)) return 0;
    if (!TileFrom(tile, source, CARD_PLAYED) || StreakBlocks(*this)) return 0;
    if (!CanChiOn(chair, tile)) return 0;
    int hand[2] = {request[req::kOwn], request[req::kOwn + 1]};
    int out[2];
    // A non-zero answer is not enough here; the first output slot must also hold a tile.
    return CanChi(hand, 2, tile, m_nJokerID, m_nJokerID2, m_dwOptions, out) != 0 && out[0] >= 0;
}

// Follows IsValidPeng with three tiles from the hand in place of two; mode 1 of CanGangOn is the
// gang on a discard.
int CMJTableLogic::IsValidMingGang(const int* request) {
    if (!IsHandRunning()) return 0;
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair) || !Chair(source) || chair == source) return 0;
    if (!(m_dwStatus & ST_CLAIMS_OPEN)) return 0;
    if (!AreCardsInHand(chair, request + req::kOwn, 3)) return 0;
    if (!TileFrom(tile, source, CARD_PLAYED) || StreakBlocks(*this)) return 0;
    if (!CanGangOn(chair, tile, 1)) return 0;
    int hand[3] = {request[req::kOwn], request[req::kOwn + 1], request[req::kOwn + 2]};
    int out[3];
    return CanMingGang(hand, 3, tile, m_nJokerID, m_nJokerID2, m_dwOptions, out) != 0;
}

// The gang made wholly from the hand. The source must be the chair itself, and the fourth tile is
// passed in kTile apart from the three in kOwn, so it gets its own ownership test.
int CMJTableLogic::IsValidAnGang(const int* request) {
    if (!IsHandRunning()) return 0;
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair) || chair != m_nCurrentChair || source != chair) return 0;
    if (!(m_dwStatus & ST_MUST_ACT)) return 0;
    if (!AreCardsInHand(chair, request + req::kOwn, 3)) return 0;
    if (!TileFrom(tile, chair, CARD_IN_HAND)) return 0;
    for (int k = 0; k < 3; ++k) {
        if (request[req::kOwn + k] == tile) return 0;  // four different tiles
    }
    // Mode 4 looks for a quad in the hand counts and ignores the tile passed in; whether the four
    // named tiles are that quad is settled by FindAnGang.
    if (!CanGangOn(chair, tile, 4)) return 0;
    int four[4] = {request[req::kOwn], request[req::kOwn + 1], request[req::kOwn + 2], tile};
    int out[4];
    return FindAnGang(four, 4, m_nJokerID, m_nJokerID2, m_dwOptions, out) != 0;
}

// Adds a fourth tile from the hand to a peng already on the table. The three ids in kOwn must
// therefore belong to one of the chair's peng units, not to its hand.
int CMJTableLogic::IsValidPengGang(const int* request) {
    if (!IsHandRunning()) return 0;
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair) || chair != m_nCurrentChair || source != chair) return 0;
    if (!(m_dwStatus & ST_MUST_ACT)) return 0;
    if (!FindPengUnit(chair, request + req::kOwn, 3)) return 0;
    if (!TileFrom(tile, chair, CARD_IN_HAND)) return 0;
    // The added tile must be of the peng's shape.
    if (!IsSameShapeTile(tile, request[req::kOwn])) return 0;
    return CanGangOn(chair, tile, 2) != 0;
}

// Checks only that the tiles lie where the request says, by gang kind: 1 claims a discard with
// three hand tiles, 2 extends a peng. It does not compare shapes; IsValidMingGang and
// IsValidPengGang do that.
int CMJTableLogic::IsValidGangClaim(const int* request) {
    if (!IsHandRunning()) return 0;
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair) || !Chair(source)) return 0;
    switch (request[req::kGangKind]) {
        case 1:
            return (m_dwStatus & ST_CLAIMS_OPEN) && chair != source &&
                   AreCardsInHand(chair, request + req::kOwn, 3) &&
                   TileFrom(tile, source, CARD_PLAYED);
        case 2:
            return (m_dwStatus & ST_MUST_ACT) && FindPengUnit(chair, request + req::kOwn, 3) &&
                   TileFrom(tile, source, CARD_IN_HAND);
        default:
            return 0;
    }
}

int CMJTableLogic::IsValidFlower(const int* request) {
    if (!IsHandRunning()) return 0;
    const int chair = request[req::kChair];
    // In a flower request the kSource slot carries the flower's tile id, not a chair.
    const int flower = request[req::kSource];
    if (!Chair(chair) || chair != m_nCurrentChair || !(m_dwStatus & ST_MUST_ACT)) return 0;
    if (!TileFrom(flower, chair, CARD_IN_HAND)) return 0;
    return CanFlowerOn(chair, flower) != 0;
}

// A peng gives way to another chair's possible hu, as flagged by PlayCards at the throw. Once the
// claim window has closed, nobody is waited for.
int CMJTableLogic::PengMustWait(const int* request) {
    const int chair = request[req::kChair];
    if (!ClaimWindowOpen()) return 0;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (c != chair && (m_dwPGCHFlags[c] & CLAIM_HU)) return 1;
    }
    return 0;
}

// Chi ranks lowest, so a peng, gang or hu flag of another chair holds it back while the window is
// open.
int CMJTableLogic::ChiMustWait(const int* request) {
    const int chair = request[req::kChair];
    if (!ClaimWindowOpen()) return 0;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (c != chair && (m_dwPGCHFlags[c] & (CLAIM_PENG | CLAIM_GANG | CLAIM_HU))) return 1;
    }
    return 0;
}

// The flags from the throw answer for a hu on the discard, not for robbing a gang, so each
// remaining chair is tested anew. The record is scratch and is dropped; only the yes or no counts.
int CMJTableLogic::GangMustWait(const int* request) {
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!ClaimWindowOpen()) return 0;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (c == chair || c == source) continue;
        HuRecord record;
        ClearHuRecord(&record);
        if (CanHuFull(c, tile, &record, HU_ROB_GANG)) return 1;
    }
    return 0;
}

int CMJTableLogic::PengGangMustWait(const int* request) {
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    // The added tile was never thrown, so the wait runs from the announcement in AnnounceGang and
    // not from the last throw. With m_nClaimSeconds at 5 it ends after 5 * 1000 - 1000 = 4000 ms.
    if (GetTickCount() - m_dwGangTime >=
        static_cast<std::uint32_t>(m_nClaimSeconds) * 1000u - 1000u) {
        return 0;
    }
    for (int c = 0; c < m_nChairCount; ++c) {
        if (c == chair || c == source) continue;
        HuRecord record;
        ClearHuRecord(&record);
        if (CanHuFull(c, tile, &record, HU_ROB_GANG)) return 1;
    }
    return 0;
}

// Sends the request to the test for its hu kind. For a robbed gang kRobKind chooses further: 1 for
// a ming gang, 2 for a peng gang. Other values are refused.
int CMJTableLogic::IsValidHu(int* request) {
    if (!IsHandRunning()) return 0;
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    switch (request[req::kHuKind]) {
        case HU_ROB_GANG:
            if (request[req::kRobKind] == 1) return IsValidRobMingGang(chair, source, tile);
            if (request[req::kRobKind] == 2) return IsValidRobPengGang(chair, source, tile);
            return 0;
        case HU_ON_DISCARD:
            return IsValidHuOnDiscard(chair, source, tile);
        case HU_SELF_DRAWN:
            return IsValidSelfDrawnHu(chair, source, tile);
        default:
            return 0;
    }
}

// Robbing a ming gang happens between its announcement and its execution: the tile still counts as
// played by the thrower, and option 0x1000 must allow it.
int CMJTableLogic::IsValidRobMingGang(int chair, int source, int tile) {
    if (!IsHandRunning() || !Chair(chair) || !Chair(source)) return 0;
    if (!(m_dwOptions & 0x1000) || !(m_dwStatus & ST_CLAIMS_OPEN)) return 0;
    if (!TileFrom(tile, source, CARD_PLAYED)) return 0;
    // The request must name the very tile and source stored by AnnounceGang, so a late request for
    // an earlier gang fails.
    if (!(m_dwStatus & ST_MING_GANG_ANNOUNCED) || m_nGangTile != tile || m_nGangSource != source) {
        return 0;
    }
    if (chair == m_nGangChair) return 0;
    HuRecord record;
    ClearHuRecord(&record);
    return TestHu(chair, tile, &record, HU_ROB_GANG) != 0;
}

// The counterpart for an added tile, under option 0x2000. That tile is still in the ganger's hand,
// and AnnounceGang stored the ganger as the source, so source must name that chair.
int CMJTableLogic::IsValidRobPengGang(int chair, int source, int tile) {
    if (!IsHandRunning() || !Chair(chair) || !Chair(source)) return 0;
    if (!(m_dwOptions & 0x2000) || !(m_dwStatus & ST_MUST_ACT)) return 0;
    if (!TileFrom(tile, source, CARD_IN_HAND)) return 0;
    if (!(m_dwStatus & ST_PENG_GANG_ANNOUNCED) || m_nGangTile != tile || m_nGangSource != source) {
        return 0;
    }
    if (chair == m_nGangChair) return 0;
    HuRecord record;
    ClearHuRecord(&record);
    return TestHu(chair, tile, &record, HU_ROB_GANG) != 0;
}

int CMJTableLogic::IsValidHuOnDiscard(int chair, int source, int tile) {
    if (!IsHandRunning() || !Chair(chair) || !Chair(source)) return 0;
    if (!(m_dwStatus & ST_CLAIMS_OPEN) || !TileFrom(tile, source, CARD_PLAYED)) return 0;
    if (chair == source) return 0;
    HuRecord record;
    ClearHuRecord(&record);
    return TestHu(chair, tile, &record, HU_ON_DISCARD) != 0;
}

int CMJTableLogic::IsValidSelfDrawnHu(int chair, int source, int tile) {
    if (!IsHandRunning() || !Chair(chair)) return 0;
    if (chair != m_nCurrentChair || source != chair) return 0;
    // After a chi or peng the chair acts without having drawn, so it has no self-drawn tile to win
    // on. ST_AFTER_GANG does not bar the win.
    if (!(m_dwStatus & ST_MUST_ACT) || (m_dwStatus & (ST_AFTER_CHI | ST_AFTER_PENG))) return 0;
    if (!TileFrom(tile, chair, CARD_IN_HAND)) return 0;
    HuRecord record;
    ClearHuRecord(&record);
    return TestHu(chair, tile, &record, HU_SELF_DRAWN) != 0;
}

// ---- Execution --------------------------------------------------------------------------------

void CMJTableLogic::AnnounceGang(const int* request) {
    const int chair = request[req::kChair];
    const int tile = request[req::kTile];
    if (request[req::kGangKind] == 1) {
        // The discard stays with its thrower until DoMingGang runs, so the source differs from the
        // ganging chair.
        SetStatusBits(ST_MING_GANG_ANNOUNCED);
        m_nGangTile = tile;
        m_nGangSource = request[req::kSource];
        m_nGangChair = chair;
    } else if (request[req::kGangKind] == 2) {
        SetStatusBits(ST_PENG_GANG_ANNOUNCED);
        m_nGangTile = tile;
        // The tile comes from the chair's own hand, so source and ganger are one chair;
        // IsValidRobPengGang relies on this.
        m_nGangSource = chair;
        m_nGangChair = chair;
    }
    // Starts the wait that PengGangMustWait measures.
    m_dwGangTime = GetTickCount();
}

// Ends the time in which a gang can be robbed. CheckRobGangHu still needs m_nGangChair, so OnHu
// calls this after the check and not before.
void CMJTableLogic::ClearPendingGang() {
    ClearStatusBits(ST_MING_GANG_ANNOUNCED | ST_PENG_GANG_ANNOUNCED | 0x8000000);
    m_dwGangTime = 0;
    m_nGangTile = m_nGangChair = m_nGangSource = -1;
}

void CMJTableLogic::ClearClaimOptions() {
    std::memset(m_dwPGCHFlags, 0, sizeof m_dwPGCHFlags);
    std::memset(m_dwClaimState, 0, sizeof m_dwClaimState);
}

// Marks the claimant's own tiles as melded and takes them out of its hand counts. The claimed tile
// was never in those counts, so only its status changes. Slots holding -1 are skipped.
void CMJTableLogic::MeldOnDiscard(const int* request, int ownCount, int ownStatus, int tileStatus) {
    const int chair = request[req::kChair];
    for (int k = 0; k < ownCount; ++k) {
        const int own = request[req::kOwn + k];
        if (own == -1) continue;
        SetCardStatus(own, ownStatus);
        RemoveFromCounts(chair, own);
    }
    SetCardStatus(request[req::kTile], tileStatus);
}

// Carries out a peng without testing it again, so IsValidPeng has to be asked first. The unit
// keeps the two own tiles, then the claimed one, with -1 in the fourth slot, and remembers the
// thrower as its source.
void CMJTableLogic::DoPeng(const int* request) {
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair) || !Chair(source)) return;
    // The count is of gangs in a row; a peng breaks the row.
    m_nGangCount = 0;
    ClearPendingGang();
    ClearClaimOptions();
    MeldOnDiscard(request, 2, MJ_PENG_OWN, MJ_PENG_CLAIMED);
    m_PengUnits[chair].push_back(
        {{request[req::kOwn], request[req::kOwn + 1], tile, -1}, source, {0, 0}});
    OutCardsRemove(source, tile);
    OnPengDone();
    MakeCurrent(chair);
    // First index is the thrower, second the claimant; the chi and gang tables use the same order.
    m_nPengFrom[source][chair] += 1;
    AfterPeng(request);
}

// Same steps as DoPeng, with the chi states and lists. OnChiDone sets a flag of its own, which
// keeps the two kinds of turn apart.
void CMJTableLogic::DoChi(const int* request) {
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair) || !Chair(source)) return;
    m_nGangCount = 0;
    ClearPendingGang();
    ClearClaimOptions();
    MeldOnDiscard(request, 2, MJ_CHI_OWN, MJ_CHI_CLAIMED);
    m_ChiUnits[chair].push_back(
        {{request[req::kOwn], request[req::kOwn + 1], tile, -1}, source, {0, 0}});
    OutCardsRemove(source, tile);
    OnChiDone();
    MakeCurrent(chair);
    m_nChiFrom[source][chair] += 1;
    AfterChi(request);
}

// Unlike peng and chi this raises the gang count, and the turn goes through SetTurnAfterGang,
// which may pass it to the next chair. The claimed tile sits in the fourth slot of the unit.
void CMJTableLogic::DoMingGang(const int* request) {
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair) || !Chair(source)) return;
    m_nGangCount += 1;
    ClearPendingGang();
    ClearClaimOptions();
    MeldOnDiscard(request, 3, MJ_GANG, MJ_GANG_CLAIMED);
    m_MingGangUnits[chair].push_back(
        {{request[req::kOwn], request[req::kOwn + 1], request[req::kOwn + 2], tile},
         source,
         {0, 0}});
    OutCardsRemove(source, tile);
    OnGangDone(chair);
    SetTurnAfterGang(chair);
    m_nGangFrom[source][chair] += 1;
    AfterMingGang(request);
}

void CMJTableLogic::DoAnGang(const int* request) {
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair)) return;
    m_nGangCount += 1;
    ClearPendingGang();
    // All four tiles come from the hand, so each one changes status and leaves the counts, and no
    // discard row is touched.
    const int four[4] = {request[req::kOwn], request[req::kOwn + 1], request[req::kOwn + 2], tile};
    for (int id : four) {
        SetCardStatus(id, MJ_GANG);
        RemoveFromCounts(chair, id);
    }
    m_AnGangUnits[chair].push_back({{four[0], four[1], four[2], four[3]}, source, {0, 0}});
    OnGangDone(chair);
    SetTurnAfterGang(chair);
    AfterAnGang(request);
}

void CMJTableLogic::DoPengGang(const int* request) {
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair)) return;
    m_nGangCount += 1;
    ClearPendingGang();
    for (int k = 0; k < 3; ++k) {
        const int id = request[req::kOwn + k];
        // The status is read once, so a tile changed by the first test cannot also meet the
        // second. The tile once claimed from a discard stays marked as claimed.
        const int status = GetCardStatus(id);
        if (status == MJ_PENG_OWN) SetCardStatus(id, MJ_GANG);
        if (status == MJ_PENG_CLAIMED) SetCardStatus(id, MJ_GANG_CLAIMED);
    }
    SetCardStatus(tile, MJ_GANG);
    m_PengGangUnits[chair].push_back(
        {{request[req::kOwn], request[req::kOwn + 1], request[req::kOwn + 2], tile},
         source,
         {0, 0}});
    // Only the added tile leaves the counts; the three peng tiles left them in DoPeng or with the
    // thrower.
    RemoveFromCounts(chair, tile);
    OnGangDone(chair);
    SetTurnAfterGang(chair);
    AfterPengGang(request);
}

// A flower is handled like a gang: it raises the gang count, clears a pending gang and sets status
// and turn by the same two calls.
void CMJTableLogic::DoFlower(int chair, int flower) {
    if (!Chair(chair)) return;
    m_nGangCount += 1;
    ClearPendingGang();
    SetCardStatus(flower, MJ_FLOWER);
    m_FlowerCards[chair].push_back(flower);
    RemoveFromCounts(chair, flower);
    OnGangDone(chair);
    SetTurnAfterGang(chair);
    AfterFlower(chair, flower);
}

// Returns the first flower in wall order that the chair holds, or -1, so a caller can repeat it
// until the hand has none.
int CMJTableLogic::FindHandFlower(int chair) {
    for (const CardRecord& card : m_Cards) {
        if (card.owner == chair && card.status == CARD_IN_HAND && IsFlower(card.id)) {
            return card.id;
        }
    }
    return -1;
}

// Draws the replacement from the tail first, then lays the flower aside. When the tail gives no
// tile the result is -1, yet the flower is still laid aside.
int CMJTableLogic::ReplaceFlower(int chair, int flower) {
    const int replacement = CatchFromTail(chair);
    DoFlower(chair, flower);
    return replacement;
}

// Lists who could rob the announced gang. Four header words come first, then one word per chair,
// so four chairs need room for 8 ints. The ganger and the source get 0; the return value counts
// the chairs that can win.
int CMJTableLogic::CollectHuClaims(const int* request, int* out) {
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    out[0] = chair;
    out[1] = source;
    out[2] = tile;
    out[3] = request[req::kGangKind];
    int n = 0;
    for (int c = 0; c < m_nChairCount; ++c) {
        out[4 + c] = 0;
        if (c == chair || c == source) continue;
        HuRecord record;
        ClearHuRecord(&record);
        const int hu = CanHuFull(c, tile, &record, HU_ROB_GANG);
        if (hu & CLAIM_HU) {
            out[4 + c] = hu;
            ++n;
        }
    }
    return n;
}

// All n ids must lie in one and the same unit, in whatever order. A negative id never matches, so
// an empty slot cannot pass for a tile.
int CMJTableLogic::FindPengUnit(int chair, const int* ids, int n) {
    if (!Chair(chair)) return 0;
    for (const MeldUnit& u : m_PengUnits[chair]) {
        bool all = true;
        for (int i = 0; i < n && all; ++i) {
            all = ids[i] >= 0 && (u.ids[0] == ids[i] || u.ids[1] == ids[i] || u.ids[2] == ids[i]);
        }
        if (all) return 1;
    }
    return 0;
}

int CMJTableLogic::RemovePengUnit(int chair, const int* ids, int n) {
    if (!Chair(chair)) return 0;
    auto& units = m_PengUnits[chair];
    for (auto it = units.begin(); it != units.end(); ++it) {
        bool all = true;
        for (int i = 0; i < n && all; ++i) {
            all = ids[i] >= 0 &&
                  (it->ids[0] == ids[i] || it->ids[1] == ids[i] || it->ids[2] == ids[i]);
        }
        if (all) {
            // Erasing invalidates the iterator, so the method returns at once; at most one unit
            // goes per call.
            units.erase(it);
            return 1;
        }
    }
    return 0;
}

int CMJTableLogic::HasPengGangUnit(int chair, const int* ids, int n) {
    if (!Chair(chair)) return 0;
    for (const MeldUnit& u : m_PengGangUnits[chair]) {
        bool all = true;
        for (int i = 0; i < n && all; ++i) {
            // Four slots are compared here, since the added tile is part of the unit.
            all = ids[i] >= 0 && (u.ids[0] == ids[i] || u.ids[1] == ids[i] || u.ids[2] == ids[i] ||
                                  u.ids[3] == ids[i]);
        }
        if (all) return 1;
    }
    return 0;
}

int CMJTableLogic::FindValue(const std::vector<int>& values, int value) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value) return static_cast<int>(i);
    }
    return -1;
}

// ---- Hu requests --------------------------------------------------------------------------------

int CMJTableLogic::OnHu(const int* request) {
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    std::memset(m_nHuResult, 0, sizeof m_nHuResult);
    // The checks are handed the live records to write to, even for chairs that turn out not to
    // win. The copy lets a failed request leave earlier records as they were.
    HuRecord saved[kMJChairs];
    std::memcpy(saved, m_HuRecords, sizeof saved);
    int winners = 0;
    switch (request[req::kHuKind]) {
        case HU_ROB_GANG:
            if (request[req::kRobKind] == 1 || request[req::kRobKind] == 2) {
                winners = CheckRobGangHu(chair, source, tile);
            }
            break;
        case HU_ON_DISCARD:
            winners = CheckHuOnDiscard(chair, source, tile);
            break;
        case HU_SELF_DRAWN:
            winners = CheckSelfDrawnHu(chair, source, tile);
            break;
        default:
            break;
    }
    if (winners > 0) {
        ClearPendingGang();
        ClearClaimOptions();
        return winners;
    }
    // Only the records are put back. m_nHuResult keeps what the checks returned, because
    // GetHuReplyCode looks there for the special code.
    std::memcpy(m_HuRecords, saved, sizeof saved);
    return winners;
}

// Without option 0x40000 a tile can have one winner. The others' results are set to 0, while their
// records stay, so later code must go by m_nHuResult.
void CMJTableLogic::WinnerOfOneTile(int source) {
    int winners = 0;
    for (int c = 0; c < m_nChairCount; ++c)
        winners += m_nHuResult[c] > 0;
    if (winners > 1 && !(m_dwOptions & 0x40000)) {
        // One winner: the first winning chair in turn order after the source.
        int keep = -1;
        // Visits each chair but the source, three of them at a table of four, and stops at the
        // nearest winner.
        for (int k = 1, c = NextChair(source); k < m_nChairCount; ++k, c = NextChair(c)) {
            if (m_nHuResult[c] > 0) {
                keep = c;
                break;
            }
        }
        for (int c = 0; c < m_nChairCount; ++c) {
            if (c != keep) m_nHuResult[c] = 0;
        }
    }
}

// Tests every chair except the thrower, not just the one that asked, so that one request settles
// all wins on the tile.
int CMJTableLogic::CheckHuOnDiscard(int, int source, int tile) {
    if (!Chair(source)) return 0;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (c == source) continue;
        m_nHuResult[c] = CheckHu(c, tile, &m_HuRecords[c], HU_ON_DISCARD);
    }
    WinnerOfOneTile(source);
    int winners = 0, lowest = -1;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (m_nHuResult[c] <= 0) continue;
        ++winners;
        // With several winners m_nWinChair is the lowest chair number, not the one nearest the
        // thrower; the full set is in m_nHuResult.
        if (lowest < 0) lowest = c;
    }
    if (winners > 0) {
        m_nHuCard = tile;
        m_nHuFromChair = source;
        m_nWinCount = winners;
        m_nWinChair = lowest;
    }
    return winners;
}

// Leaves out both the source and the ganger: for a ming gang they are two chairs, for a peng gang
// one. The order of winners and the chair the win came from are taken from the ganger, not from
// the thrower.
int CMJTableLogic::CheckRobGangHu(int, int source, int tile) {
    const int ganger = m_nGangChair;
    if (!Chair(source) || !Chair(ganger)) return 0;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (c == source || c == ganger) continue;
        m_nHuResult[c] = CheckHu(c, tile, &m_HuRecords[c], HU_ROB_GANG);
    }
    WinnerOfOneTile(ganger);
    int winners = 0, lowest = -1;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (m_nHuResult[c] <= 0) continue;
        ++winners;
        if (lowest < 0) lowest = c;
    }
    if (winners > 0) {
        m_nHuCard = tile;
        m_nHuFromChair = ganger;
        m_nWinCount = winners;
        m_nWinChair = lowest;
    }
    return winners;
}

// A single chair can win here, so no choice is needed. m_nHuFromChair is not set; it keeps its
// value, -1 after a reset.
int CMJTableLogic::CheckSelfDrawnHu(int chair, int, int tile) {
    if (!Chair(chair)) return 0;
    m_nHuResult[chair] = CheckHu(chair, tile, &m_HuRecords[chair], HU_SELF_DRAWN);
    if (m_nHuResult[chair] <= 0) return 0;
    m_nWinChair = chair;
    m_nWinCount = 1;
    m_nHuCard = tile;
    return 1;
}

void CMJTableLogic::SetWinFlags() {
    m_nGroupMode = 0;
    int last = -1, winners = 0;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (m_nHuResult[c] > 0) {
            last = c;
            ++winners;
        }
    }
    if (last < 0) return;
    // With several winners the kind is read from the highest winning chair alone, and the extra
    // flag then tells that there was more than one.
    const std::uint32_t kind = m_HuRecords[last].kindBits;
    if (kind & 0x1) m_nGroupMode = END_DISCARD_WIN;
    if (kind & 0x2) m_nGroupMode |= END_SELF_DRAWN;
    if (kind & 0x4) m_nGroupMode |= END_ROBBED_GANG;
    if (winners > 1) m_nGroupMode |= END_SEVERAL_WINNERS;
}

// A result of -1000 left by OnHu's check gets its own reply; other results, and a chair out of
// range, get the ordinary one.
int CMJTableLogic::GetHuReplyCode(int chair) {
    if (Chair(chair) && m_nHuResult[chair] == -1000) return HU_REPLY_SPECIAL;
    return HU_REPLY_OK;
}

}  // namespace rules
