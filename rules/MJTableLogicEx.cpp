// This game's rules: construction, the wall and the gang choice, the throw with its claim
// bookkeeping, claim priorities, and the records sent to the players.
#include "rules/MJTableLogicEx.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "rules/RulesEnv.h"

namespace rules {

// The constructor takes tile suit and value as function pointers, and CreateForThisGame passes
// this function and GetTileValueEx. Changing the body here therefore changes how a table built
// there reads suits, without touching the defaults.
int GetTileSuitEx(int tile, std::uint32_t flags) {
    return DefaultTileSuit(tile, flags);
}
int GetTileValueEx(int tile, std::uint32_t flags) {
    return DefaultTileValue(tile, flags);
}

// The arguments go to the base in the same order, so a new parameter has to be added at the same
// position in both lists. Many neighbours are plain ints, and the compiler will not notice two
// that are swapped.
CMJTableLogicEx::CMJTableLogicEx(int tableId, int baseStake, int levelUnit, int chairCount,
                                 std::uint32_t options, int stored, int maxChairCount,
                                 int cardCount, int copies, int cardParam, int leftoverCount,
                                 int shapeCount, int valuesPerSuit, int shapeCount2,
                                 const int* valueTable, int turnSeconds, int cardParam3,
                                 int cardParam2, int bidCeiling, int bidFloor, int defaultBid,
                                 int claimSeconds, int mjParam, std::uint32_t huRules,
                                 std::uint32_t huRulesEx, GetTileSuitFn tileSuit,
                                 GetTileValueFn tileValue, ShapeTestFn isFlower,
                                 ShapeTestFn isHonour, ShapeTestFn isJoker, StandInShapeFn standIn)
    : CMJTableLogic(tableId, baseStake, levelUnit, chairCount, options, stored, maxChairCount,
                    cardCount, copies, cardParam, leftoverCount, shapeCount, valuesPerSuit,
                    shapeCount2, valueTable, turnSeconds, cardParam3, cardParam2, bidCeiling,
                    bidFloor, defaultBid, claimSeconds, mjParam, huRules, huRulesEx, tileSuit,
                    tileValue, isFlower, isHonour, isJoker, standIn) {
    // The qualified name makes clear that this class's own Reset runs; inside a constructor a
    // virtual call could not reach a further derived override anyway.
    CMJTableLogicEx::Reset(1);
    // This class's Reset does not set these counters, so they get their starting value here and
    // MarkChairTurn moves them on from 100.
    for (int& counter : m_nSeatCounter)
        counter = 100;
    m_nSearchReserved = 0;
    m_nEnoughFan = 100;
}

CMJTableLogicEx::~CMJTableLogicEx() {
    CMJTableLogicEx::Reset(1);
}

// The literals are matched by position only: among them are 4 chairs, 136 tiles in 4 copies of
// each shape, 20 seconds for a turn and 10 for a claim. Check each against the constructor's
// parameter list before changing one.
std::unique_ptr<CMJTableLogicEx> CMJTableLogicEx::CreateForThisGame(int tableId, int baseStake) {
    return std::make_unique<CMJTableLogicEx>(
        tableId, baseStake, 1, 4, kGameFlags, 0, 3, 136, 4, 32, 0, 49, 10, 49, nullptr, 20,
        0x7FFFFFFF, 2, 400, 0, 100, 10, 100, kGameHuRules, 0, GetTileSuitEx, GetTileValueEx,
        DefaultIsFlowerShape, DefaultIsHonourShape, DefaultIsJokerShape, DefaultJokerStandInShape);
}

// A full reset also wipes the score history and totals, while bFull == 0 clears only what belongs
// to a single hand. A new field goes inside the if block when it has to last from hand to hand,
// and below it otherwise.
void CMJTableLogicEx::Reset(int bFull) {
    CMJTableLogic::Reset(bFull);
    if (bFull) {
        std::memset(m_nScoreHistory, 0, sizeof m_nScoreHistory);
        std::memset(m_nScoreTotal, 0, sizeof m_nScoreTotal);
        std::memset(m_dwReservedEx, 0, sizeof m_dwReservedEx);
        std::memset(m_ReservedRecords, 0, sizeof m_ReservedRecords);
        m_dwReservedEx2 = m_dwReservedEx3 = 0;
        std::memset(m_dwReservedEx4, 0, sizeof m_dwReservedEx4);
    }
    m_bGangPao = 0;
    std::memset(m_nPassedShapes, 0, sizeof m_nPassedShapes);
    std::memset(m_WaitOPE, 0, sizeof m_WaitOPE);
    std::memset(m_Pass, 0, sizeof m_Pass);
    std::memset(m_nThrowCount, 0, sizeof m_nThrowCount);
    std::memset(m_nPreScore, 0, sizeof m_nPreScore);
    // Empty slots hold -1 rather than 0, because CheckTangziHu finds the number of recorded throws
    // by scanning for the first -1.
    for (auto& ring : m_nRecentOut)
        std::fill(std::begin(ring), std::end(ring), -1);
    for (auto& row : m_nReservedPairs)
        std::fill(std::begin(row), std::end(row), -1);
    std::memset(m_nRecentOutPos, 0, sizeof m_nRecentOutPos);
    // The factor is a multiplier that DoAnGang doubles, so it starts at 1; a 0 would stay 0
    // through every doubling.
    for (int& f : m_nStakeFactor)
        f = 1;
    std::memset(m_nFourOutCount, 0, sizeof m_nFourOutCount);
    m_nTailCardPos[0] = m_nTailCardPos[1] = -1;
    for (int& t : m_nFirstOut)
        t = -1;
    m_bFirstTurns = 1;
}

// ---- The wall
// ------------------------------------------------------------------------------------

int CMJTableLogicEx::GetDealStartIndex() {
    // The first two dice choose the side and all four together choose the distance along it, two
    // tiles per point. Dice 3, 4, 2, 5 with banker 0 give s1 = 7 and all = 14; 7 % 4 = 3 selects
    // offset 2, side 2 starts at 34, and the result is 28 + 34 = 62.
    const int s1 = m_nDice[0] + m_nDice[1];
    const int all = s1 + m_nDice[2] + m_nDice[3];
    static const int kSideOffset[4] = {1, 0, 3, 2};
    static const int kSideStart[4] = {102, 0, 34, 68};
    // Adding 4 before the second modulo keeps the side within 0 to 3 even if m_nBanker is -1,
    // since % keeps the sign in C++.
    const int side = ((m_nBanker + kSideOffset[s1 % 4]) % 4 + 4) % 4;
    const int total = m_nCardCount > 0 ? m_nCardCount : 136;
    // The modulo wraps a start that runs past the last tile: four sixes with banker 3 give side 0,
    // 48 + 102 = 150, and so index 14 of 136.
    return (2 * all + kSideStart[side]) % total;
}

// Calls the CCardTableLogic version directly, so nothing that CMJTableLogic might do in a Shuffle
// of its own takes part.
int CMJTableLogicEx::Shuffle() {
    return CCardTableLogic::Shuffle();
}

int CMJTableLogicEx::Deal() {
    const int dealt = CMJTableLogic::Deal();
    // The tail offer depends on which cards are still in the deck, so it is worked out only after
    // the base has dealt.
    FindTailCards();
    return dealt;
}

int CMJTableLogicEx::OnHandPrepared() {
    CMJTableLogic::OnHandPrepared();
    for (int c = 0; c < m_nChairCount; ++c) {
        // The hand is searched again after each replacement because the new tile may itself be a
        // flower; the loop ends when FindHandFlower returns a negative value.
        for (int flower = FindHandFlower(c); flower >= 0; flower = FindHandFlower(c)) {
            ReplaceFlower(c, flower);
        }
    }
    return 1;
}

// Checks that every ordinary shape occurs exactly m_nCopies times. The shapes are 1-9, 11-19,
// 21-29 and 31-37, which makes 34, so with 4 copies a complete deck has 136 such tiles. Cards with
// a shape outside 1 to 37 are ignored and do not make the check fail.
int CMJTableLogicEx::IsDeckComplete() {
    int counts[kShapeSlots] = {};
    for (const CardRecord& card : m_Cards) {
        const int shape = GetTileShape(card.id, m_dwOptions);
        if (shape >= 1 && shape <= 37) counts[shape] += 1;
    }
    for (int s = 1; s <= 37; ++s) {
        // Multiples of 10 lie between the suits and stand for no tile, so their count is not
        // checked.
        if (s % 10 != 0 && counts[s] != m_nCopies) return 0;
    }
    return 1;
}

int CMJTableLogicEx::CountTableGangs() {
    int n = 0;
    for (int c = 0; c < m_nChairCount; ++c)
        n += GangCount(c);
    return n;
}

int CMJTableLogicEx::IsWallExhausted(int) {
    const int gangs = CountTableGangs();
    const int reserve = gangs == 1 ? 14 : gangs == 2 ? 16 : 20;
    // Tiles leave the wall at both ends, so the draws from the head and from the tail are added
    // before comparing with the limit.
    return m_nHeadTaken + m_nTailTaken >= m_nCardCount - reserve;
}

// Finds up to two positions that the player may choose from after a gang. It must run again after
// anything that takes a tile from the wall, as Deal, TakeTailCard and DoFlower do, or the offer
// would name a tile that is gone.
void CMJTableLogicEx::FindTailCards() {
    m_nTailCardPos[0] = m_nTailCardPos[1] = -1;
    const int total = static_cast<int>(m_Cards.size());
    if (total == 0) return;
    int found = 0;
    auto consider = [&](int pos) {
        if (pos < 0 || pos >= total || found >= 2) return;
        // The walk along the tail can come back to the position already accepted, and the same
        // tile must not be offered twice.
        if (found == 1 && m_nTailCardPos[0] == pos) return;
        if (m_Cards[static_cast<std::size_t>(pos)].status != CARD_IN_DECK) return;
        m_nTailCardPos[found++] = pos;
    };
    consider(m_nDealStart);
    // GetWallTailIndex gets the addresses of these two on each step, so they have to live outside
    // the loop and start at zero for every search.
    int count = 0, skipped = 0;
    // At most one pass over the wall is made, so the search also ends when fewer than two tiles
    // are left; the unfilled places then keep -1.
    for (int i = 0; i < total && found < 2; ++i) {
        consider(GetWallTailIndex(m_nDealStart, m_nJokerIndex, total, &count, &skipped));
    }
}

// Writes exactly two ints, with -1 for a missing choice, so the caller's array needs room for two.
void CMJTableLogicEx::GetTailChoiceTiles(int* tiles) {
    for (int i = 0; i < 2; ++i)
        tiles[i] = m_nTailCardPos[i] >= 0 ? GetCardIdAt(m_nTailCardPos[i]) : -1;
}

// Lets the chair on turn pick one of the two offered tiles after a gang. It returns the id of the
// tile caught, or -1 when the hand is not running, the chair is not on turn, no gang is pending a
// draw, or the tile was not offered.
int CMJTableLogicEx::TakeTailCard(int chair, int tile) {
    if (!IsHandRunning() || !Chair(chair) || chair != m_nCurrentChair) return -1;
    // Negative tiles are refused here because an empty offer is also -1 and would otherwise match
    // in the loop below.
    if (!(m_dwStatus & ST_AFTER_GANG) || tile < 0) return -1;
    int offered[2];
    GetTailChoiceTiles(offered);
    int slot = -1;
    for (int i = 0; i < 2; ++i) {
        if (offered[i] == tile) slot = i;
    }
    if (slot < 0) return -1;
    // The chosen tile takes the place of the first offered one, the next tile of the tail, so the
    // wall stays as the players see it: the taken place empties, the other tile stays offered.
    if (slot == 1)
        std::swap(m_Cards[static_cast<std::size_t>(m_nTailCardPos[0])],
                  m_Cards[static_cast<std::size_t>(m_nTailCardPos[1])]);
    const int caught = CatchFromTail(chair);
    // The tile just drawn is still named in the offer, so the pair is looked up again before
    // anything else can read it.
    FindTailCards();
    if (caught != tile) {
        LogPrintf("gang choice: tile %d offered, %d caught", tile, caught);
        return caught;
    }
    OnCaught(chair);
    return caught;
}

// ---- The throw and the claims ------------------------------------------------------------------

int CMJTableLogicEx::PlayCards(int chair, const int* ids) {
    const int tile = ids[0];
    if (!Chair(chair) || !IsCardInHand(chair, tile)) return 0;
    m_nThrowCount[chair] += 1;
    // Has to be read before the next line zeroes the count, or a throw after a gang could not be
    // told from a plain one.
    const bool afterGang = m_nGangCount != 0;
    m_nGangCount = 0;
    ClearPendingGang();
    // Set after clearing the pending gang (which also clears it): a throw right after the
    // thrower's own gang makes a win on this tile a win on a gang discard.
    m_bGangPao = afterGang ? 1 : 0;
    CCardTableLogic::PlayCards(chair, ids);
    m_OutCards[chair].push_back(tile);
    if (IsJokerCard(tile)) {
        OnJokerThrown(chair);
    } else {
        OnPlainThrown(chair);
    }
    // The passes of the previous throw must go first, because the loop below only sets entries to
    // 1 and never back to 0.
    std::memset(m_Pass, 0, sizeof m_Pass);
    for (int c = 0; c < m_nChairCount; ++c) {
        // Only the next chair is asked with the extra bit 4, as chi is open to that seat alone;
        // the others get 3, and the win bit is added for everyone.
        const int wanted = (c == NextChair(chair) ? 7 : 3) | CLAIM_HU;
        HuRecord record;
        ClearHuRecord(&record);
        m_dwPGCHFlags[c] = static_cast<std::uint32_t>(GetClaimOptions(c, tile, &record, wanted));
        // A chair with nothing to claim counts as passed at once, so OnPass need not wait for an
        // answer from it.
        if (m_dwPGCHFlags[c] == 0) m_Pass[c] = 1;
    }
    for (int c = 0; c < m_nChairCount; ++c) {
        if (IsSoleClaimant(c, chair)) m_dwClaimState[c] |= 0x20;
    }
    m_Pass[chair] = 1;
    // The thrower's own throw ends its ban on earlier passed shapes. The row is cleared before the
    // increment below, so afterwards it holds just the tile thrown now.
    std::memset(m_nPassedShapes[chair], 0, sizeof m_nPassedShapes[chair]);
    const int shape = ShapeOf(tile);
    if (shape >= 0 && shape < 49) {
        // Counting comes after the GetClaimOptions calls above. Done earlier, it would make the
        // count nonzero for this very tile and strip the win option from every chair.
        for (int c = 0; c < m_nChairCount; ++c)
            m_nPassedShapes[c][shape] += 1;
    }
    std::memset(m_WaitOPE, 0, sizeof m_WaitOPE);
    SetStatus100();
    AdvanceToChairWithCards();
    return 1;
}

// Narrows the base result: a chair may not win on a shape that has been thrown since its own last
// throw, even if it was never asked about it. Peng, gang and chi are left as they were.
int CMJTableLogicEx::GetClaimOptions(int chair, int tile, HuRecord* record, int wanted) {
    int options = CMJTableLogic::GetClaimOptions(chair, tile, record, wanted);
    const int shape = ShapeOf(tile);
    if ((options & CLAIM_HU) && shape >= 0 && shape < 49 && m_nPassedShapes[chair][shape] != 0) {
        options &= ~CLAIM_HU;
    }
    return options;
}

// Gives each claim a rank: the hundreds carry the kind, and the distance from the thrower takes
// off up to 3. A peng by the next chair is 199 and a gang by the chair after that is 298, so the
// kind always outweighs the seat. Only the strongest option in the bits counts, and no option
// gives 0.
std::uint32_t CMJTableLogicEx::GetClaimPriority(int claimer, int thrower, std::uint32_t options) {
    int d = 0;
    if (claimer == thrower) {
        d = 0;
    } else if (claimer == NextChair(thrower)) {
        d = -1;
    } else if (claimer == NextChair(NextChair(thrower))) {
        d = -2;
    } else {
        d = -3;
    }
    // With option 0x40000 all wins rank equal at 400, so no winner outranks another by seat;
    // without it the nearest chair after the thrower comes first at 399.
    if (options & CLAIM_HU)
        return (m_dwOptions & 0x40000) ? 400u : static_cast<std::uint32_t>(400 + d);
    if (options & CLAIM_GANG) return static_cast<std::uint32_t>(300 + d);
    if (options & CLAIM_PENG) return static_cast<std::uint32_t>(200 + d);
    if (options & CLAIM_CHI) return static_cast<std::uint32_t>(100 + d);
    return 0;
}

// Tells whether a stronger claim is already waiting. The comparison is strict, so a chair's own
// waiting entry of the same rank does not block it when the claim is tried again. A chair or
// source out of range counts as blocked.
bool CMJTableLogicEx::BlockedByWaiting(const int* request, int kind) {
    const int chair = request[req::kChair], source = request[req::kSource];
    if (!Chair(chair) || !Chair(source)) return true;
    const std::uint32_t p = GetClaimPriority(chair, source, static_cast<std::uint32_t>(kind));
    for (int c = 0; c < m_nChairCount; ++c) {
        if (static_cast<std::uint32_t>(m_WaitOPE[c]) > p) return true;
    }
    return false;
}

int CMJTableLogicEx::IsValidPeng(const int* request) {
    return !BlockedByWaiting(request, CLAIM_PENG) && CMJTableLogic::IsValidPeng(request);
}

int CMJTableLogicEx::IsValidChi(const int* request) {
    return !BlockedByWaiting(request, CLAIM_CHI) && CMJTableLogic::IsValidChi(request);
}

int CMJTableLogicEx::IsValidMingGang(const int* request) {
    return !BlockedByWaiting(request, CLAIM_GANG) && CMJTableLogic::IsValidMingGang(request);
}

int CMJTableLogicEx::IsValidPengGang(const int* request) {
    return !BlockedByWaiting(request, CLAIM_GANG) && CMJTableLogic::IsValidPengGang(request);
}

// Decides whether a valid claim has to be held back because another chair could still make a
// stronger one. Chairs that passed no longer count, since OnPass clears their flags. Returning 1
// leaves the claim noted in m_WaitOPE, where BlockedByWaiting sees it.
int CMJTableLogicEx::ClaimMustWait(const int* request, int kind) {
    const int chair = request[req::kChair], source = request[req::kSource];
    if (!Chair(chair) || !Chair(source)) return 0;
    const std::uint32_t p = GetClaimPriority(chair, source, static_cast<std::uint32_t>(kind));
    bool higher = false;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (c == chair || c == source) continue;
        if (GetClaimPriority(c, source, m_dwPGCHFlags[c]) > p) higher = true;
    }
    if (!higher) return 0;
    // Once the window has closed nobody can outbid the claim any more, so its waiting mark is
    // removed and it may go ahead.
    if (!ClaimWindowOpen()) {
        m_WaitOPE[chair] = 0;
        return 0;
    }
    // A waiting chi is stored as 1 instead of its real rank. The lowest rank of a real claim is
    // 97, so a waiting chi never blocks one, yet the nonzero value still tells AreClaimsSettled
    // that something is pending.
    m_WaitOPE[chair] = kind == CLAIM_CHI ? 1 : static_cast<int>(p);
    m_Pass[chair] = 1;
    return 1;
}

int CMJTableLogicEx::PengMustWait(const int* request) {
    return ClaimMustWait(request, CLAIM_PENG);
}
int CMJTableLogicEx::ChiMustWait(const int* request) {
    return ClaimMustWait(request, CLAIM_CHI);
}
int CMJTableLogicEx::GangMustWait(const int* request) {
    return ClaimMustWait(request, CLAIM_GANG);
}

// Holds back a gang made by adding to a peng while some other chair that has not passed could win
// by robbing the tile. It applies only with option 0x2000; without it there is nothing to wait
// for.
int CMJTableLogicEx::PengGangMustWait(const int* request) {
    if (!(m_dwOptions & 0x2000)) return 0;
    const int chair = request[req::kChair], source = request[req::kSource];
    const int tile = request[req::kTile];
    if (!Chair(chair)) return 0;
    bool robber = false;
    for (int c = 0; c < m_nChairCount && !robber; ++c) {
        if (c == chair || c == source || m_Pass[c]) continue;
        HuRecord record;
        ClearHuRecord(&record);
        robber = CanHuFull(c, tile, &record, HU_ROB_GANG) != 0;
    }
    if (!robber) return 0;
    // The wait ends one second before the claim time is over, which is 9000 ms for 10 seconds. The
    // unsigned subtraction of tick counts stays right when GetTickCount wraps round to zero.
    if (GetTickCount() - m_dwGangTime >=
        static_cast<std::uint32_t>(m_nClaimSeconds) * 1000u - 1000u) {
        m_WaitOPE[chair] = 0;
        return 0;
    }
    m_WaitOPE[chair] = static_cast<int>(GetClaimPriority(chair, source, CLAIM_GANG));
    return 1;
}

// Matters only when option 0x40000 lets wins rank equal: a winner then waits until every other
// chair with a win option has passed or the window closes. A self-drawn win never waits.
int CMJTableLogicEx::HuMustWait(const int* request) {
    if (!IsHandRunning() || request[req::kHuKind] == HU_SELF_DRAWN || !(m_dwOptions & 0x40000)) {
        return 0;
    }
    const int chair = request[req::kChair], source = request[req::kSource];
    if (!Chair(chair) || !ClaimWindowOpen()) return 0;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (c == chair || c == source || m_Pass[c]) continue;
        if (m_dwPGCHFlags[c] & CLAIM_HU) {
            m_WaitOPE[chair] = static_cast<int>(GetClaimPriority(chair, source, CLAIM_HU));
            return 1;
        }
    }
    return 0;
}

int CMJTableLogicEx::IsValidHu(int* request) {
    if (request[req::kHuKind] == HU_ROB_GANG && request[req::kRobKind] == 1) {
        const int chair = request[req::kChair], source = request[req::kSource];
        const int tile = request[req::kTile];
        if (IsValidRobMingGang(chair, source, tile)) return 0;
        if (!IsValidHuOnDiscard(chair, source, tile)) return 0;
        // The kind is changed in the caller's array, so code that handles the same request
        // afterwards sees a win on a discard. This is why the parameter is not const.
        request[req::kHuKind] = HU_ON_DISCARD;
        return 1;
    }
    return CMJTableLogic::IsValidHu(request);
}

// Returns 1 only for the pass that completes the set, and 0 for a repeated pass, so the caller is
// told just once that all chairs have answered.
int CMJTableLogicEx::OnPass(int chair) {
    if (!Chair(chair) || m_Pass[chair]) return 0;
    // Clearing the flags takes this chair out of the comparison in ClaimMustWait, which looks at
    // the options and not at m_Pass.
    m_dwPGCHFlags[chair] = 0;
    m_Pass[chair] = 1;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (!m_Pass[c]) return 0;
    }
    return 1;
}

int CMJTableLogicEx::AreClaimsSettled(int chair) {
    if (!IsHandRunning()) return 0;
    // Near the end of the window the claims count as settled whatever is still waiting; with 10
    // seconds that is from 9500 ms on.
    if (SinceThrow() >= static_cast<std::uint32_t>(m_nClaimSeconds) * 1000u - 500u) return 1;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (m_WaitOPE[c] != 0) return 0;
    }
    // The thrower is taken to be the chair before the one asking, with -1 when the chair is out of
    // range.
    const int thrower = Chair(chair) ? PrevChair(chair) : -1;
    if (OtherClaimsOpen(chair, thrower)) return 0;
    return 1;
}

int CMJTableLogicEx::IsSoleClaimant(int chair, int thrower) {
    if (!Chair(chair) || chair == thrower || m_dwPGCHFlags[chair] == 0) return 0;
    // Flags that include chi are accepted only from the seat right after the thrower.
    if ((m_dwPGCHFlags[chair] & CLAIM_CHI) && chair != NextChair(thrower)) return 0;
    return 1;
}

void CMJTableLogicEx::DoAnGang(const int* request) {
    CMJTableLogic::DoAnGang(request);
    const int chair = request[req::kChair];
    if (!Chair(chair)) return;
    // A concealed gang doubles the chair's stake factor only at the very start, before its first
    // throw and with at most one tile caught. The factor goes 1, 2, 4 and so on, and the limit
    // stops it at 1048576, well before an int could overflow.
    if (m_nCatchCount[chair] <= 1 && m_nThrowCount[chair] == 0 &&
        m_nStakeFactor[chair] < (1 << 20)) {
        m_nStakeFactor[chair] *= 2;
    }
}

// Lays a flower aside and hands the turn back for a draw, using the same steps as after a gang.
// The tail offer is looked up last, when the other steps have finished with the wall.
void CMJTableLogicEx::DoFlower(int chair, int flower) {
    if (!Chair(chair)) return;
    ClearPendingGang();
    SetCardStatus(flower, MJ_FLOWER);
    m_FlowerCards[chair].push_back(flower);
    RemoveFromCounts(chair, flower);
    OnGangDone(chair);
    SetTurnAfterGang(chair);
    AfterFlower(chair, flower);
    FindTailCards();
}

// Also drops the gang-discard mark, so a caller that wants the mark, as PlayCards does, must set
// it after this call.
void CMJTableLogicEx::ClearPendingGang() {
    CMJTableLogic::ClearPendingGang();
    m_bGangPao = 0;
}

// Fills out with chair, source, tile and gang kind in the first four ints and one entry per chair
// after them, so it needs 4 + kMJChairs ints. Other winners are looked for only with option 0x1000
// on another chair's tile, or 0x2000 when chair and source are the same.
int CMJTableLogicEx::CollectHuClaims(const int* request, int* out) {
    const int chair = request[req::kChair], source = request[req::kSource];
    const bool look =
        (chair != source && (m_dwOptions & 0x1000)) || (chair == source && (m_dwOptions & 0x2000));
    if (!look) {
        out[0] = chair;
        out[1] = source;
        out[2] = request[req::kTile];
        out[3] = request[req::kGangKind];
        for (int c = 0; c < kMJChairs; ++c)
            out[4 + c] = 0;
        return 0;
    }
    const int n = CMJTableLogic::CollectHuClaims(request, out);
    for (int c = 0; c < m_nChairCount; ++c) {
        // A chair that can join the win gets its pass taken back, so it counts as undecided again
        // and can still answer.
        if (out[4 + c] != 0) m_Pass[c] = 0;
    }
    return n;
}

// A chair already at the highest count pushes it up by one, and any other chair jumps level with
// it. The chair found two below the old highest count is set to 0 and returned. From all 100,
// three calls in a row for chair 0 give 101, 102 and 103; at the third the old highest is 102, so
// chair 1, still at 100, is returned.
int CMJTableLogicEx::MarkChairTurn(int chair) {
    if (chair < 0 || chair >= kMJChairs) return -1;
    int m = m_nSeatCounter[0];
    for (int c = 1; c < kMJChairs; ++c)
        m = std::max(m, m_nSeatCounter[c]);
    m_nSeatCounter[chair] = m_nSeatCounter[chair] == m ? m + 1 : m;
    for (int c = 0; c < kMJChairs; ++c) {
        if (m_nSeatCounter[c] == m - 2) {
            m_nSeatCounter[c] = 0;
            return c;
        }
    }
    return -1;
}

// Concealed gangs weigh double: one gang of each of the three kinds gives 1 + 2 + 1 = 4.
int CMJTableLogicEx::GetGangWeight(int chair) {
    if (!Chair(chair)) return 0;
    return static_cast<int>(m_MingGangUnits[chair].size() + 2 * m_AnGangUnits[chair].size() +
                            m_PengGangUnits[chair].size());
}

// Sorts ascending in place by comparing every pair, which suits the three-entry runs it is used
// for here; n of 0 or 1 changes nothing.
void CMJTableLogicEx::SortInts(int* ints, int n) {
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (ints[j] < ints[i]) std::swap(ints[i], ints[j]);
        }
    }
}

// Starts from the hand counts and adds laid-down tiles by mask: 1 for peng, 2 for all gangs, 4 for
// chi. The out array needs kShapeSlots ints and stays untouched when the chair is out of range.
int CMJTableLogicEx::GetChairShapeCounts(int chair, int* out, int mask) {
    if (!Chair(chair)) return 0;
    std::memcpy(out, m_nHandCounts[chair], sizeof(int) * kShapeSlots);
    auto add = [&](int id) {
        const int s = ShapeOf(id);
        if (IsValidShape(s)) out[s] += 1;
    };
    if (mask & 1) {
        for (const MeldUnit& u : m_PengUnits[chair]) {
            const int status = GetCardStatus(u.ids[0]);
            if (status != MJ_PENG_OWN && status != MJ_PENG_CLAIMED) break;
            for (int k = 0; k < 3; ++k)
                add(u.ids[k]);
        }
    }
    if (mask & 2) {
        for (const auto* list :
             {&m_MingGangUnits[chair], &m_AnGangUnits[chair], &m_PengGangUnits[chair]}) {
            for (const MeldUnit& u : *list) {
                // All ids of a gang are added, so it counts four tiles here, while AddMeldUnits
                // enters the same gang as a triplet.
                for (int id : u.ids)
                    add(id);
            }
        }
    }
    if (mask & 4) {
        for (const MeldUnit& u : m_ChiUnits[chair]) {
            for (int k = 0; k < 3; ++k)
                add(u.ids[k]);
        }
    }
    return 1;
}

// Adds the laid-down melds to a win record as units, with the same mask bits as
// GetChairShapeCounts. A gang goes in as a triplet, so it fills one group of the hand like a peng
// does.
void CMJTableLogicEx::AddMeldUnits(int chair, HuRecord* record, int mask) {
    if (!Chair(chair) || record == nullptr) return;
    if (mask & 2) {
        for (const auto* list :
             {&m_AnGangUnits[chair], &m_MingGangUnits[chair], &m_PengGangUnits[chair]}) {
            for (const MeldUnit& u : *list) {
                AddHuUnit(record, UNIT_TRIPLET, ShapeOf(u.ids[0]), ShapeOf(u.ids[1]),
                          ShapeOf(u.ids[2]), 0);
            }
        }
    }
    if (mask & 1) {
        for (const MeldUnit& u : m_PengUnits[chair]) {
            const int status = GetCardStatus(u.ids[0]);
            if (status != MJ_PENG_OWN && status != MJ_PENG_CLAIMED) continue;
            AddHuUnit(record, UNIT_TRIPLET, ShapeOf(u.ids[0]), ShapeOf(u.ids[1]), ShapeOf(u.ids[2]),
                      0);
        }
    }
    if (mask & 4) {
        for (const MeldUnit& u : m_ChiUnits[chair]) {
            int s[3] = {ShapeOf(u.ids[0]), ShapeOf(u.ids[1]), ShapeOf(u.ids[2])};
            SortInts(s, 3);
            AddHuUnit(record, UNIT_RUN, s[0], s[1], s[2], 0);
        }
    }
    // The count is capped at the array size, so the loop stays within units even if unitCount is
    // larger. The pass also sorts runs that were in the record before this call.
    const int units = record->unitCount < kMaxHuUnits ? record->unitCount : kMaxHuUnits;
    for (int i = 0; i < units; ++i) {
        if (record->units[i].kind == UNIT_RUN) SortInts(record->units[i].entries, 3);
    }
}

// Takes both units by value, so sorting the entries does not disturb the caller's records. Runs
// match in any order, 3-1-2 equal to 1-2-3; for the other kinds the first entry is enough because
// all their tiles share one shape.
int CMJTableLogicEx::IsSameUnit(HuUnit a, HuUnit b) {
    if (a.kind != b.kind) return 0;
    if (a.kind == UNIT_RUN) {
        SortInts(a.entries, 3);
        SortInts(b.entries, 3);
        return a.entries[0] == b.entries[0] && a.entries[1] == b.entries[1] &&
               a.entries[2] == b.entries[2];
    }
    if (a.kind == UNIT_TRIPLET || a.kind == UNIT_PAIR || a.kind == UNIT_QUAD) {
        return a.entries[0] == b.entries[0];
    }
    return 0;
}

// PlayCards sets m_nGangCount back to 0, so a count of at least 1 means that no tile has been
// thrown since the last gang.
int CMJTableLogicEx::CheckThreeGangHu(int chair) {
    if (!Chair(chair)) return 0;
    return HasThreeGangs(chair) && m_nGangCount >= 1 && chair == m_nCurrentChair ? CLAIM_HU : 0;
}

// Watches whether the other chairs throw the same shape as the banker in a lap. It returns the
// chair that pays or -1, and books the points in m_nPreScore.
int CMJTableLogicEx::CheckFollowBanker(int chair, int tile) {
    if (!m_bFirstTurns || !Chair(chair)) return -1;
    // The banker's throw opens a new lap, so the tiles of the previous one are dropped here.
    if (chair == m_nBanker) std::memset(m_nFirstOut, 0, sizeof m_nFirstOut);
    m_nFirstOut[chair] = tile;
    // The lap is judged only when the chair just before the banker has thrown; until then the tile
    // is just noted.
    if (NextChair(chair) != m_nBanker) return -1;
    int counts[49] = {};
    for (int c = 0; c < m_nChairCount; ++c) {
        const int s = ShapeOf(m_nFirstOut[c]);
        if (s > 0 && s < 49) counts[s] += 1;
    }
    for (int s = 0; s < 49; ++s) {
        if (counts[s] == 4) {
            for (int c = 0; c < m_nChairCount; ++c)
                m_nPreScore[c] += c == m_nBanker ? -6 : 2;
            return m_nBanker;
        }
        if (counts[s] == 3) {
            int odd = -1;
            for (int c = 0; c < m_nChairCount && odd < 0; ++c) {
                if (ShapeOf(m_nFirstOut[c]) != s) odd = c;
            }
            for (int c = 0; c < m_nChairCount; ++c)
                m_nPreScore[c] += c == odd ? -3 : 1;
            return odd;
        }
    }
    // The first lap without a match ends the check for the rest of the hand. After a match the
    // flag stays set, so the next lap is judged too.
    m_bFirstTurns = 0;
    return -1;
}

// Tests for a win made from the chair's own throws, with no peng, chi or claimed gang laid down.
// The ring must not yet contain the tile being thrown, because that tile is taken from the request
// and added to the recorded ones.
int CMJTableLogicEx::CheckTangziHu(const int* request) {
    const int chair = request[req::kChair];
    if (!Chair(chair) || request[req::kThrowValue] != 1) return 0;
    if (!m_PengUnits[chair].empty() || !m_ChiUnits[chair].empty() ||
        !m_MingGangUnits[chair].empty()) {
        return 0;
    }
    const int t = request[req::kThrowTiles];
    if (t < 0 || !IsValidShape(ShapeOf(t))) return 0;
    int recorded = 0;
    // The ring fills from slot 0, so the first -1 marks how many throws there are; a full ring
    // gives 12.
    while (recorded < 12 && m_nRecentOut[chair][recorded] != -1)
        ++recorded;
    auto honour = [&](int tile) {
        return IsHonourTile(tile, m_nJokerID, m_nJokerID2, m_dwOptions) != 0;
    };
    // The nine most recent recorded throws.
    if (honour(t) && recorded >= 9) {
        bool allHonours = true;
        // This is the slot after the newest throw: the count while the ring is filling, the write
        // position once it is full. With a full ring and position 3, k = 1 reads slot 2 and k = 9
        // wraps to slot 6.
        const int newest = recorded < 12 ? recorded : m_nRecentOutPos[chair];
        for (int k = 1; k <= 9 && allHonours; ++k) {
            allHonours = honour(m_nRecentOut[chair][((newest - k) % 12 + 12) % 12]);
        }
        if (allHonours) return 1;
    }
    // The remaining patterns are judged on 13 tiles, 12 recorded throws and the present one; fewer
    // cannot qualify.
    if (recorded + 1 < 13) return 0;
    int counts[kShapeSlots] = {};
    std::vector<int> tiles(m_nRecentOut[chair], m_nRecentOut[chair] + recorded);
    tiles.push_back(t);
    for (int id : tiles) {
        const int s = ShapeOf(id);
        if (IsValidShape(s)) counts[s] += 1;
    }
    bool singles = true, terminals = true;
    int pairs = 0;
    for (int s = 1; s < kShapeSlots; ++s) {
        if (counts[s] == 0) continue;
        // Integer division lets four of a shape count as two pairs and three as one, so six pairs
        // and a single tile pass the test below.
        pairs += counts[s] / 2;
        if (counts[s] > 1) singles = false;
        const bool numbered = s < 30;
        const int v = s % 10;
        // Tiles of one suit must lie at least three apart: 1, 4, 7 pass and 1, 3 do not. Looking
        // upward is enough, since a lower neighbour was examined on its own turn. The limits on v
        // stop an 8 or 9 from reaching into the next suit.
        if (numbered && v < 9 && ((v + 1 <= 9 && counts[s + 1]) || (v + 2 <= 9 && counts[s + 2]))) {
            singles = false;
        }
        if (numbered && v != 1 && v != 9) terminals = false;
    }
    return singles || terminals || pairs >= 6;
}

// Records a throw in the chair's ring of 12 and, for kind 3, also settles the hand as won. It
// returns the group mode for such a win and 0 otherwise.
int CMJTableLogicEx::RecordThrow(int chair, const int* tiles, int kind) {
    const int tile = tiles[0];
    // Only tiles of the deck are recorded (the ring goes to every player in the game record).
    if (!Chair(chair) || IndexOfCard(tile) < 0) return 0;
    if (kind == 3) {
        // The declaration wins the hand, so it is taken only from the chair on turn, with a tile
        // of its hand, when the discard-pile hu really holds.
        int request[kRequestWords] = {};
        request[req::kChair] = chair;
        request[req::kThrowValue] = 1;
        request[req::kThrowCount] = 1;
        request[req::kThrowTiles] = tile;
        // The check has to come before the tile is written to the ring, or the tile would be
        // counted twice and, in a full ring, the oldest throw would be lost.
        if (!IsHandRunning() || chair != m_nCurrentChair || !(m_dwStatus & ST_MUST_ACT) ||
            !IsCardInHand(chair, tile) || !CheckTangziHu(request)) {
            return 0;
        }
    }
    int& pos = m_nRecentOutPos[chair];
    // Brings the position into 0 to 11 before it is used as an index, even if it was negative.
    pos = ((pos % 12) + 12) % 12;
    m_nRecentOut[chair][pos] = tile;
    pos = (pos + 1) % 12;
    if (kind != 3) return 0;
    m_nGroupMode = END_SELF_DRAWN;
    HuRecord& record = m_HuRecords[chair];
    ClearHuRecord(&record);
    record.kindBits = HU_SELF_DRAWN;
    record.fan[0] = kFanValues[0];
    // GetNextBanker looks at this entry: a winner with fan[16] above 0 leaves the banker where it
    // is.
    record.fan[16] = kFanValues[16];
    if (chair == m_nBanker) record.fan[17] = kFanValues[17];
    m_nHuResult[chair] = SumFan(&record, 32);
    m_nWinChair = chair;
    m_nWinCount = 1;
    m_nHuCard = tile;
    return m_nGroupMode;
}

// ---- Records ------------------------------------------------------------------------------------

int CMJTableLogicEx::FillStartData(std::uint8_t* buffer, int size, int chair, int hide) {
    if (buffer == nullptr || size < static_cast<int>(kStartDataSize)) return 0;
    StartData d = {};
    FillStartHeader(d.header);
    for (int c = 0; c < kRecordChairs; ++c) {
        d.handCount[c] = c < m_nChairCount ? HasCards(c) : 0;
        for (int i = 0; i < kMaxThrown; ++i)
            d.flowers[c][i] = -1;
        int n = 0;
        if (c < m_nChairCount) {
            for (int id : m_FlowerCards[c]) {
                // Flowers beyond kMaxThrown are left out, and flowerCount gives the number
                // actually stored; unused places keep -1.
                if (n < kMaxThrown) d.flowers[c][n++] = id;
            }
        }
        d.flowerCount[c] = n;
    }
    ResetIntArray(d.handIds, kHandSlots);
    if (Chair(chair) && !hide) GetHandIds(chair, d.handIds, kHandSlots);
    GetTailChoiceTiles(d.tailTiles);
    EncodeStartData(d, buffer);
    return 1;
}

int CMJTableLogicEx::FillGameRecord(std::uint8_t* buffer, int size, int chair, int hide) {
    if (buffer == nullptr || size < static_cast<int>(kGameRecordSize)) return 0;
    auto g = std::make_unique<GameRecord>();
    // Zeroes the whole record first, so whatever the steps below leave unset goes out as 0. This
    // requires GameRecord to remain a plain struct.
    std::memset(g.get(), 0, sizeof *g);
    FillStartHeader(g->header);
    FillMeldBlock(g->melds);
    for (int c = 0; c < kRecordChairs; ++c) {
        g->handCount[c] = c < m_nChairCount ? HasCards(c) : 0;
        for (int i = 0; i < 12; ++i)
            g->recentOut[c][i] = m_nRecentOut[c][i];
        g->recentOutPos[c] = m_nRecentOutPos[c];
        for (int i = 0; i < 100; ++i)
            g->scoreHistory[c][i] = m_nScoreHistory[c][i];
        g->scoreTotal[c] = m_nScoreTotal[c];
    }
    ResetIntArray(g->handIds, kHandSlots);
    if (Chair(chair) && !hide) GetHandIds(chair, g->handIds, kHandSlots);
    GetTailChoiceTiles(g->tailTiles);
    EncodeGameRecord(*g, buffer);
    return 1;
}

void CMJTableLogicEx::FillChairResult(int chair, ChairResult& out, const HuRecord& record) {
    // For a chair out of range the gang and score fields are left at this zero, while the fan
    // values are still copied from the record.
    std::memset(&out, 0, sizeof out);
    out.chair = chair;
    out.kindBits = static_cast<std::int32_t>(record.kindBits);
    out.waitBits = static_cast<std::int32_t>(record.waitBits);
    for (int i = 0; i < 32; ++i)
        out.items[i] = record.fan[i];
    out.fanTotal = SumFan(&record, 32);
    if (Chair(chair)) {
        out.mingGangs = static_cast<int>(m_MingGangUnits[chair].size());
        out.pengGangs = static_cast<int>(m_PengGangUnits[chair].size());
        out.anGangsTwice = 2 * static_cast<int>(m_AnGangUnits[chair].size());
        out.preScore = m_nPreScore[chair];
        out.stakeFactor = m_nStakeFactor[chair];
        out.fourOutCount = m_nFourOutCount[chair];
    }
}

// Writes this game's fields at fixed byte offsets, lets the base complete the record, and then
// reads the settled change back for the history. It adds to m_nFourOutCount and m_nScoreTotal, so
// it must run once per hand; a second call would count the same hand twice.
int CMJTableLogicEx::FillEndRecord(std::uint8_t* record, int size, int value) {
    const RecordBytes r{record, size};
    if (!r.Fits(kEndBodySize(m_nChairCount))) return 0;
    for (int c = 0; c < kRecordChairs; ++c) {
        int ids[kHandSlots];
        ResetIntArray(ids, kHandSlots);
        if (c < m_nChairCount) GetHandIds(c, ids, kHandSlots);
        r.Set(832 + 4 * c, c < m_nChairCount ? HasCards(c) : 0);
        // Each chair has 128 bytes, or 32 ints, for its hand. Four chairs from 848 end at 1360,
        // exactly where the fan names begin, so a larger hand would need a new layout.
        for (int i = 0; i < kHandSlots; ++i)
            r.Set(848 + 128 * c + 4 * i, ids[i]);
    }
    // This count must be finished before FillChairResult copies it into the chair results below.
    for (int c = 0; c < m_nChairCount; ++c) {
        int counts[kShapeSlots] = {};
        for (int id : m_OutCards[c]) {
            const int s = ShapeOf(id);
            if (IsValidShape(s)) counts[s] += 1;
        }
        for (int s = 1; s < kShapeSlots; ++s)
            m_nFourOutCount[c] += counts[s] == 4;
    }
    std::string names;
    for (int i = 0; i < 32; ++i) {
        names += kFanNames[i];
        if (i < 31) names += '|';
    }
    char field[256] = {};
    // At most 255 bytes are copied into the zeroed field, so the text always ends with a zero; a
    // longer list of names is cut off.
    std::memcpy(field, names.data(), std::min(names.size(), sizeof field - 1));
    std::memcpy(record + 1360, field, sizeof field);
    for (int c = 0; c < m_nChairCount; ++c) {
        ChairResult result;
        FillChairResult(c, result, m_HuRecords[c]);
        EncodeChairResult(result, record + kGameEndRecordSize + kChairResultSize * c);
    }
    for (int i = 0; i < 4; ++i)
        r.Set(704 + 4 * i, static_cast<std::int32_t>(m_dwReservedEx[i]));
    r.Set(724, m_nChairCount);
    r.Set(1616, GetBankerBonus());
    // If the base fails, the function returns here with the score history and totals unchanged.
    if (!CMJTableLogic::FillEndRecord(record, size, value)) return 0;
    const int hand = m_nGameCount;
    if (hand >= 1) {
        // The history follows the currency of the table: the silver change when a silver unit is
        // set, the score change otherwise.
        const int at =
            m_nSilverUnit != 0 ? end_offset::kTotalSilverChange : end_offset::kTotalScoreChange;
        for (int c = 0; c < m_nChairCount; ++c) {
            const int settled = r.Get(at + 4 * c);
            // The history is a ring of 100 hands: hand 1 goes to slot 0, hand 100 to slot 99, and
            // hand 101 overwrites slot 0.
            m_nScoreHistory[c][(hand - 1) % 100] = settled;
            // The sum is made in long long and then clamped, because two large ints could overflow
            // before the clamp saw them.
            m_nScoreTotal[c] = ClampToInt(static_cast<long long>(m_nScoreTotal[c]) + settled);
        }
    }
    return 1;
}

int CMJTableLogicEx::GetHandBanker(std::uint8_t* record, int size) {
    // A value in the record that is not a valid chair falls back to the present banker.
    const int next = RecordBytes{record, size}.Get(692);
    return Chair(next) ? next : m_nBanker;
}

// The banker stays after a draw, after its own win, or when the winner's record has fan[16] set;
// otherwise the next chair takes over. The function reads m_HuRecords, so it has to run before
// those records are cleared for a new hand.
int CMJTableLogicEx::GetNextBanker(std::uint8_t* record, int size) {
    const RecordBytes r{record, size};
    if (r.Get(end_offset::kEndFlags) & END_DRAW) return m_nBanker;
    const int winner = r.Get(680);
    if (winner == m_nBanker) return m_nBanker;
    if (Chair(winner) && m_HuRecords[winner].fan[16] > 0) return m_nBanker;
    return NextChair(m_nBanker);
}

// A draw yields 1 and a hand without a winner 0; in the remaining case the result is 1 only if the
// banker has a positive win result.
int CMJTableLogicEx::CompareWithBanker(std::uint8_t*, int, int) {
    if (m_nGroupMode & END_DRAW) return 1;
    if (m_nWinCount <= 0) return 0;
    return Chair(m_nBanker) && m_nHuResult[m_nBanker] > 0;
}

void CMJTableLogicEx::LogGameInfo() {
    LogPrintf("LogGameInfo......start!");
    auto user = [&](int c) {
        // An empty seat is logged as user 0, so the log can also be written while players are
        // missing.
        return m_pPlayers[c] ? static_cast<int>(m_pPlayers[c]->m_dwUserId) : 0;
    };
    if (m_nChairCount == 3) {
        LogPrintf("Player0:%d,Player1:%d,Player2:%d", user(0), user(1), user(2));
    } else if (m_nChairCount == 4) {
        LogPrintf("Player0:%d,Player1:%d,Player2:%d,player3:%d", user(0), user(1), user(2),
                  user(3));
    }
    LogPrintf("m_dwStatus:%d", static_cast<int>(m_dwStatus));
    LogPrintf("m_nCurrentChair:%d,", m_nCurrentChair);
    LogPrintf("m_nJokerID:%d,m_nJokerID2%d", m_nJokerID, m_nJokerID2);
    std::string line = "m_WaitOPE:";
    char part[64];
    for (int c = 0; c < m_nChairCount; ++c) {
        std::snprintf(part, sizeof part, "%d ", m_WaitOPE[c]);
        line += part;
    }
    // The text goes through "%s", so a percent sign in it could not be read as a format.
    LogPrintf("%s", line.c_str());
    line = "m_Pass:";
    for (int c = 0; c < m_nChairCount; ++c) {
        std::snprintf(part, sizeof part, "%d ", m_Pass[c]);
        line += part;
    }
    LogPrintf("%s", line.c_str());
    line = "m_dwPGCHFlags:";
    for (int c = 0; c < m_nChairCount; ++c) {
        std::snprintf(part, sizeof part, "%ld ", static_cast<long>(m_dwPGCHFlags[c]));
        line += part;
    }
    LogPrintf("%s", line.c_str());
    for (int c = 0; c < m_nChairCount; ++c) {
        LogPrintf("chairno:%d's Cards:", c);
        line = "LayInHands:";
        for (int s = 0; s < 49; ++s)
            line += std::to_string(m_nHandCounts[c][s]);
        LogPrintf("%s", line.c_str());
        line = "LayDownUnit";
        auto add = [&](const char* format, int id) {
            std::snprintf(part, sizeof part, format, id);
            line += part;
        };
        for (const MeldUnit& u : m_PengUnits[c])
            add("碰%d,", u.ids[2]);
        for (const MeldUnit& u : m_ChiUnits[c])
            add("吃%d,", u.ids[2]);
        for (const MeldUnit& u : m_AnGangUnits[c])
            add("暗杠%d,", u.ids[3]);
        for (const MeldUnit& u : m_MingGangUnits[c])
            add("明杠%d,", u.ids[3]);
        for (const MeldUnit& u : m_PengGangUnits[c])
            add("碰杠%d,", u.ids[3]);
        LogPrintf("%s", line.c_str());
    }
    LogPrintf("LogGameInfo......end!");
}

}  // namespace rules
