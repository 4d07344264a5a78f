// The mahjong layer: construction, reset, the deal and the wall, the throw and the claim
// options, and the records (snapshot, start header, meld block, end record).
#include "rules/MJTableLogic.h"

#include <cstring>

#include "rules/RulesEnv.h"

namespace rules {

using namespace end_offset;

// Hands the card settings to the base layer and keeps the claim time and hu rules here. Each tile
// callback may be null on its own; the default then fills just that one place.
CMJTableLogic::CMJTableLogic(int tableId, int baseStake, int levelUnit, int chairCount,
                             std::uint32_t options, int stored, int maxChairCount, int cardCount,
                             int copies, int cardParam, int leftoverCount, int shapeCount,
                             int valuesPerSuit, int shapeCount2, const int* valueTable,
                             int turnSeconds, int cardParam3, int cardParam2, int bidCeiling,
                             int bidFloor, int defaultBid, int claimSeconds, int mjParam,
                             std::uint32_t huRules, std::uint32_t huRulesEx, GetTileSuitFn tileSuit,
                             GetTileValueFn tileValue, ShapeTestFn isFlower, ShapeTestFn isHonour,
                             ShapeTestFn isJoker, StandInShapeFn standIn)
    : CCardTableLogic(tableId, baseStake, levelUnit, chairCount, options, stored, maxChairCount,
                      cardCount, copies, cardParam, leftoverCount, shapeCount, valuesPerSuit,
                      shapeCount2, valueTable, turnSeconds, cardParam3, cardParam2, bidCeiling,
                      bidFloor, defaultBid),
      m_nClaimSeconds(claimSeconds),
      m_nMJParam(mjParam),
      m_dwHuRules(huRules),
      m_dwHuRulesEx(huRulesEx) {
    // Every per-chair array of this layer has four entries.
    if (m_nChairCount > kMJChairs) m_nChairCount = kMJChairs;
    // Runs after the chair count is capped, so the reset already works with the final number.
    // Named with its class because a constructor cannot reach an override in a derived class.
    CMJTableLogic::Reset(1);
    const TileCallbacks& d = DefaultTileCallbacks();
    InstallTileCallbacks(
        {tileSuit ? tileSuit : d.getTileSuit, tileValue ? tileValue : d.getTileValue,
         isFlower ? isFlower : d.isFlowerShape, isHonour ? isHonour : d.isHonourShape,
         isJoker ? isJoker : d.isJokerShape, standIn ? standIn : d.getJokerStandInShape});
}

CMJTableLogic::~CMJTableLogic() {
    CMJTableLogic::Reset(1);
}

// The base layer is reset first, then the fields of this layer. A partial reset keeps the start
// count and the banker's run, which have to outlive a single hand; a full one puts the run back to
// 1.
void CMJTableLogic::Reset(int bFull) {
    CCardTableLogic::Reset(bFull);
    if (bFull) {
        m_nStartCount = 0;
        m_nBankerRun = 1;
    }
    m_nJokerID2 = -1;
    m_nHeadTaken = m_nTailTaken = m_nNextHead = 0;
    std::memset(m_dwPGCHFlags, 0, sizeof m_dwPGCHFlags);
    std::memset(m_dwClaimState, 0, sizeof m_dwClaimState);
    // Here -1 stands for none, because 0 is a real tile id and a real chair.
    m_nGangTile = m_nGangChair = m_nGangSource = -1;
    std::memset(m_nJokerThrows, 0, sizeof m_nJokerThrows);
    m_nJokerStreakChair = -1;
    m_nJokerStreak = 0;
    m_nGangCount = 0;
    m_dwGangTime = 0;
    for (int c = 0; c < kMJChairs; ++c) {
        m_PengUnits[c].clear();
        m_ChiUnits[c].clear();
        m_MingGangUnits[c].clear();
        m_AnGangUnits[c].clear();
        m_PengGangUnits[c].clear();
        m_OutCards[c].clear();
        m_FlowerCards[c].clear();
    }
    std::memset(m_nPengFrom, 0, sizeof m_nPengFrom);
    std::memset(m_nChiFrom, 0, sizeof m_nChiFrom);
    std::memset(m_nGangFrom, 0, sizeof m_nGangFrom);
    std::memset(m_nCatchCount, 0, sizeof m_nCatchCount);
    std::memset(m_nHuResult, 0, sizeof m_nHuResult);
    std::memset(m_HuRecords, 0, sizeof m_HuRecords);
    m_nHuFromChair = m_nWinChair = m_nHuCard = -1;
    m_nWinCount = 0;
    // The base status word also holds bits for this layer, so they are cleared here by name.
    m_dwStatus &= ~(ST_AFTER_CHI | ST_AFTER_PENG | ST_AFTER_GANG);
}

int CMJTableLogic::ThrowTile(int chair, int tile) {
    // Only the chair whose turn it is, while it must act, throws.
    if (!IsHandRunning() || chair != m_nCurrentChair || !(m_dwStatus & ST_MUST_ACT)) return 0;
    // PlayCards below reads only the first id, but passes the whole array on to the base layer, so
    // the other places are reset rather than left undefined.
    int ids[64];
    ResetIntArray(ids, 64);
    ids[0] = tile;
    return PlayCards(chair, ids);
}

// ---- Start of a hand ------------------------------------------------------------------------

int CMJTableLogic::CheckStart(int* chair, int silverArg, int minSilver, int feeUnit, int maxLoss,
                              int feePercent, int bigWin, int feeMode, int tableFee, int silverCap,
                              int maxSeconds, int scoreArg, int minScore, int maxScore,
                              int maxPlayerGames, int maxTableGames) {
    m_nStartCount = 0;
    return CCardTableLogic::CheckStart(chair, silverArg, minSilver, feeUnit, maxLoss, feePercent,
                                       bigWin, feeMode, tableFee, silverCap, maxSeconds, scoreArg,
                                       minScore, maxScore, maxPlayerGames, maxTableGames);
}

// Counts the players who started, then rolls. The second pair is rolled only with option
// 0x10000000 and is 0 otherwise; the deal position uses the first pair alone.
int CMJTableLogic::ThrowDice() {
    // The chairs whose players pressed start (the host marks them with the chair value 1).
    m_nStartCount = 0;
    for (int c = 0; c < m_nChairCount; ++c)
        m_nStartCount += m_nChairValue[c] == 1;
    // The prefix picks the free function; the bare name would find this method.
    rules::ThrowDice(&m_nDice[0], &m_nDice[1], 0);
    if (m_dwOptions & 0x10000000) {
        rules::ThrowDice(&m_nDice[2], &m_nDice[3], 1);
    } else {
        m_nDice[2] = m_nDice[3] = 0;
    }
    return 1;
}

// Random for the first hand only; later hands keep the banker already stored.
int CMJTableLogic::PickBanker() {
    if (m_nGameCount == 1) return RandomInt(m_nChairCount);
    return m_nBanker;
}

int CMJTableLogic::PickNextBanker(std::uint8_t* record, int size) {
    // Compares the record's next banker with m_nBanker, so it must run while m_nBanker is still
    // the banker of the finished hand. Each call changes the run, so call this once per hand.
    UpdateBankerRun(record, size);
    const int next = RecordBytes{record, size}.Get(692);
    return Chair(next) ? next : m_nBanker;
}

// Reads the same word as PickNextBanker, written by FillEndRecord, but leaves the banker's run
// alone. An invalid chair falls back to the present banker.
int CMJTableLogic::PickNextFirstDealChair(std::uint8_t* record, int size) {
    const int next = RecordBytes{record, size}.Get(692);
    return Chair(next) ? next : m_nBanker;
}

// The banker opens by acting, not by drawing: Deal has already given the first chair its extra
// tile.
int CMJTableLogic::StartWithBanker() {
    SetCurrentChair(m_nBanker);
    SetStatusBits(ST_PLAYING | ST_MUST_ACT);
    RestartTurnTime();
    return m_nCurrentChair;
}

// Turns the dice into a place in the wall. Example with 4 chairs, 136 tiles, banker 0 and dice 3
// and 4: the sum is 7, side is (0 - 3 + 4) % 4 = 1, and the index is 1 * 34 + 2 * 7 = 48.
int CMJTableLogic::GetDealStartIndex() {
    const int total = m_nCardCount;
    if (total <= 0) return 0;
    const int s = m_nDice[0] + m_nDice[1];
    const int n = m_nChairCount;
    // The remainder of a negative number is negative in C++, hence the added n and the second
    // remainder.
    const long long side = ((m_nBanker - s % n) % n + n) % n;
    const long long index = side * (total / n) + 2LL * s;
    return static_cast<int>(((index % total) + total) % total);
}

int CMJTableLogic::GetJokerIndicatorIndex() {
    if (!(m_dwOptions & OPT_JOKERS) || m_nCardCount <= 0) return -1;
    // Takes back the two places per dice point added by GetDealStartIndex. In the example there,
    // 48 - 14 = 34, the first place of the chosen side.
    const int index = m_nDealStart - 2 * (m_nDice[0] + m_nDice[1]);
    return ((index % m_nCardCount) + m_nCardCount) % m_nCardCount;
}

// The face-up tile gives the joker: the tile itself, or with option 0x2 the one after it.
// m_nJokerIndex must be set first; -1 means no joker.
int CMJTableLogic::GetJokerId() {
    if (!(m_dwOptions & OPT_JOKERS) || m_nJokerIndex < 0) return -1;
    const int tile = GetCardIdAt(m_nJokerIndex);
    if (tile < 0) return -1;
    return (m_dwOptions & 0x2) ? GetNextTileId(tile) : tile;
}

// Steps to the following id and wraps within a group. Ids below 108 form blocks of 36, so 71 goes
// back to 36. From 108 on they run in sevens: the fourth of each run returns to 108 and the
// seventh to 112, so 118 gives 108 and 121 gives 112.
int CMJTableLogic::GetNextTileId(int id) {
    switch (id) {
        case 35:
            return 0;
        case 71:
            return 36;
        case 107:
            return 72;
        case 111:
        case 118:
        case 125:
        case 132:
            return 108;
        case 114:
        case 121:
        case 128:
        case 135:
            return 112;
        default:
            return id + 1;
    }
}

// Deals from m_nDealStart, four tiles at a time. At 4 chairs without option 0x10, three passes
// give 12 each, then the first chair takes two and the others one: 14 and 13, 53 in all. With the
// option four passes give 16 and the first chair gets a 17th, 65 in all.
int CMJTableLogic::Deal() {
    const int total = static_cast<int>(m_Cards.size());
    if (total == 0) return 0;
    int p = m_nDealStart;
    const int start = Chair(m_nFirstDealChair) ? m_nFirstDealChair : 0;
    auto take = [&](int chair) {
        // The position keeps counting up and is wrapped only here, so a deal may run past the end
        // of the wall.
        CardRecord& card = m_Cards[static_cast<std::size_t>(((p % total) + total) % total)];
        card.status = CARD_IN_HAND;
        card.owner = chair;
        const int shape = ShapeIndexOf(card);
        // The hand counts must change together with status and owner, because the claim tests read
        // the counts and not the cards.
        if (shape >= 0) m_nHandCounts[chair][shape] += 1;
        ++p;
    };
    const bool sixteen = (m_dwOptions & 0x10) != 0;
    const int passes = sixteen ? 4 : 3;
    for (int pass = 0; pass < passes; ++pass) {
        int chair = start;
        for (int k = 0; k < m_nChairCount; ++k) {
            for (int t = 0; t < 4; ++t)
                take(chair);
            chair = NextChair(chair);
        }
    }
    if (sixteen) {
        take(start);
    } else {
        take(start);
        take(start);
        // Starts after the first chair, which already has its tiles, and stops on coming round to
        // it.
        for (int chair = NextChair(start); chair != start; chair = NextChair(chair))
            take(chair);
    }
    return 1;
}

int CMJTableLogic::OnHandPrepared() {
    // Must equal the number of tiles Deal handed out: with 4 chairs, 4 * 13 + 1 = 53 or 4 * 16 + 1
    // = 65. A different figure would put the next draw at the wrong place.
    m_nHeadTaken = m_nChairCount * GetCardsPerChair() + 1;
    m_nNextHead = m_nCardCount > 0 ? (m_nDealStart + m_nHeadTaken) % m_nCardCount : 0;
    return 1;
}

// ---- Wall and turns --------------------------------------------------------------------------

int CMJTableLogic::IsWallExhausted(int) {
    // Head and tail draw from one wall, so it is used up when both counts together reach the card
    // count.
    return m_nHeadTaken + m_nTailTaken >= m_nCardCount;
}

// Same sum as IsWallExhausted; the tail draw asks this one and the head draw the other.
int CMJTableLogic::IsWallEmpty(int) {
    return m_nHeadTaken + m_nTailTaken >= m_nCardCount;
}

// Draws the next tile in turn and returns its place in the wall, not its id as CatchFromTail does.
// The gang row, a pending gang and the claim options are cleared first, even when no tile follows.
int CMJTableLogic::CatchFromHead(int chair) {
    m_nGangCount = 0;
    ClearPendingGang();
    ClearClaimOptions();
    if (!Chair(chair) || IsWallExhausted(chair)) return -1;
    const int total = static_cast<int>(m_Cards.size());
    if (total == 0) return -1;
    // The face-up joker tile is reported but not dealt: its state and the head stay put, so
    // SkipHeadCard has to step past it before the next draw.
    if (m_nNextHead == m_nJokerIndex) {
        m_nCatchCount[chair] += 1;
        return m_nJokerIndex;
    }
    int index = ((m_nNextHead % total) + total) % total;
    // Steps over one place at most; if the next one is taken too, the draw fails below.
    if (m_Cards[static_cast<std::size_t>(index)].status != CARD_IN_DECK) {
        index = (index + 1) % total;
    }
    CardRecord& card = m_Cards[static_cast<std::size_t>(index)];
    if (card.id < 0 || card.status != CARD_IN_DECK) return -1;
    card.status = CARD_IN_HAND;
    card.owner = chair;
    const int shape = ShapeIndexOf(card);
    if (shape >= 0) m_nHandCounts[chair][shape] += 1;
    // Only a tile really handed out counts as taken, and the head moves past the place used, which
    // may be one beyond the old head.
    m_nHeadTaken += 1;
    m_nNextHead = (index + 1) % total;
    m_nCatchCount[chair] += 1;
    return index;
}

// Draws the replacement after a gang or flower from the far end and returns the tile id, or -1.
// The gang count is left alone, so a row of gangs survives the draw.
int CMJTableLogic::CatchFromTail(int chair) {
    if (!Chair(chair) || IsWallEmpty(chair)) return -1;
    const int total = static_cast<int>(m_Cards.size());
    if (total == 0) return -1;
    // GetWallTailIndex is given m_nTailTaken to change, so the old value is kept and put back if
    // no tile can be dealt.
    const int tailBefore = m_nTailTaken;
    int skipped = 0;
    int index = GetWallTailIndex(m_nDealStart, m_nJokerIndex, total, &m_nTailTaken, &skipped);
    if (m_Cards[static_cast<std::size_t>(index)].status != CARD_IN_DECK) index += 1;
    // The next place is used without wrapping; past the last place there is no tile.
    if (index >= total || m_Cards[static_cast<std::size_t>(index)].id < 0 ||
        m_Cards[static_cast<std::size_t>(index)].status != CARD_IN_DECK) {
        m_nTailTaken = tailBefore;
        return -1;
    }
    // When the tail passes the face-up joker tile, that tile is marked as played, so it no longer
    // counts as lying in the deck.
    if (skipped && m_nJokerIndex >= 0 && m_nJokerIndex < total) {
        m_Cards[static_cast<std::size_t>(m_nJokerIndex)].status = CARD_PLAYED;
        m_Cards[static_cast<std::size_t>(m_nJokerIndex)].owner = chair;
    }
    CardRecord& card = m_Cards[static_cast<std::size_t>(index)];
    card.status = CARD_IN_HAND;
    card.owner = chair;
    const int shape = ShapeIndexOf(card);
    if (shape >= 0) m_nHandCounts[chair][shape] += 1;
    m_nCatchCount[chair] += 1;
    return card.id;
}

// Moves the head past one place without dealing it. The place still counts as taken, which keeps
// the wall sum right.
void CMJTableLogic::SkipHeadCard() {
    const int total = static_cast<int>(m_Cards.size());
    if (total == 0) return;
    const int index = ((m_nNextHead % total) + total) % total;
    m_Cards[static_cast<std::size_t>(index)].status = CARD_PLAYED;
    m_nHeadTaken += 1;
    m_nNextHead = (index + 1) % total;
}

// After a draw the claims on the last discard are over, and the chair must act. Clearing the chi
// and peng flags is what lets a self-drawn hu pass its test again.
void CMJTableLogic::OnCaught(int) {
    ClearStatusBits(ST_AFTER_CHI | ST_AFTER_PENG | ST_AFTER_GANG | ST_CLAIMS_OPEN);
    SetStatusBits(ST_MUST_ACT);
    KeepTurn();
}

// Books the time used so far to the current chair and restarts both clocks without changing the
// turn. A zero m_dwUseTime means that no clock runs, so nothing is booked.
void CMJTableLogic::KeepTurn() {
    const std::uint32_t now = GetTickCount();
    if (Chair(m_nCurrentChair) && m_dwUseTime != 0) {
        m_dwChairTime[m_nCurrentChair] += now - m_dwUseTime;
    }
    m_dwTurnTime = m_dwUseTime = now;
}

void CMJTableLogic::OnPengDone() {
    ClearStatusBits(ST_CLAIMS_OPEN);
    // The claimant has to throw next; the extra flag tells that it did not draw, and
    // IsValidSelfDrawnHu refuses on it.
    SetStatusBits(ST_MUST_ACT | ST_AFTER_PENG);
}

void CMJTableLogic::OnChiDone() {
    ClearStatusBits(ST_CLAIMS_OPEN);
    SetStatusBits(ST_MUST_ACT | ST_AFTER_CHI);
}

// Sets the status after a gang or flower. Either the chair goes on and must act, or the turn
// passes and the table waits as after a throw. SetTurnAfterGang asks GangPassesTurn too, so call
// both with the same chair to keep status and turn in step.
void CMJTableLogic::OnGangDone(int chair) {
    ClearStatusBits(ST_AFTER_CHI | ST_AFTER_PENG);
    if (GangPassesTurn(chair)) {
        ClearStatusBits(ST_MUST_ACT);
        SetStatusBits(ST_CLAIMS_OPEN);
        return;
    }
    ClearStatusBits(ST_CLAIMS_OPEN);
    SetStatusBits(ST_MUST_ACT | ST_AFTER_GANG);
}

int CMJTableLogic::MakeCurrent(int chair) {
    SetCurrentChair(chair);
    return chair;
}

int CMJTableLogic::SetTurnAfterGang(int chair) {
    if (GangPassesTurn(chair)) return MakeCurrent(NextChair(chair));
    return MakeCurrent(chair);
}

// The state after a throw: claims are open and nobody has to act until a claim or a draw.
std::uint32_t CMJTableLogic::SetStatus100() {
    ClearStatusBits(ST_AFTER_CHI | ST_AFTER_PENG | ST_AFTER_GANG | ST_MUST_ACT);
    return SetStatusBits(ST_CLAIMS_OPEN);
}

// Simply moves to the next chair; the number of cards held there is not looked at.
int CMJTableLogic::AdvanceToChairWithCards() {
    SetCurrentChair(NextChair(m_nCurrentChair));
    return m_nCurrentChair;
}

int CMJTableLogic::IsTurnTimedOut() {
    // Two seconds of grace are added: a turn of 10 seconds times out after more than 12000 ms.
    return GetTickCount() - m_dwUseTime > static_cast<std::uint32_t>(m_nTurnSeconds + 2) * 1000u;
}

// The form for claims: it measures against m_nClaimSeconds, not the turn time, and hands back the
// elapsed time when a pointer is given.
int CMJTableLogic::IsTurnTimedOut(int, std::uint32_t* elapsed) {
    const std::uint32_t e = GetTickCount() - m_dwUseTime;
    if (elapsed) *elapsed = e;
    return e > static_cast<std::uint32_t>(m_nClaimSeconds + 2) * 1000u;
}

std::uint32_t CMJTableLogic::SinceThrow() {
    return GetTickCount() - m_dwLastPlayTime;
}

// Closes one second before the claim time is up: with 5 seconds, claims are waited for until 4000
// ms after the throw.
bool CMJTableLogic::ClaimWindowOpen() {
    return SinceThrow() < static_cast<std::uint32_t>(m_nClaimSeconds) * 1000u - 1000u;
}

// Tells whether a chair other than the two named still has an option on the tile; a single flag is
// enough.
bool CMJTableLogic::OtherClaimsOpen(int chair, int thrower) const {
    for (int c = 0; c < m_nChairCount; ++c) {
        if (c != chair && c != thrower && m_dwPGCHFlags[c] != 0) return true;
    }
    return false;
}

// Tells whether the chair may go on without waiting for claims. Late enough after the throw the
// answer is yes whatever the flags say; with 5 claim seconds that is from 4500 ms, half a second
// after ClaimWindowOpen turns false.
int CMJTableLogic::AreClaimsSettled(int chair) {
    if (!IsHandRunning()) return 0;
    if (SinceThrow() >= static_cast<std::uint32_t>(m_nClaimSeconds) * 1000u - 500u) return 1;
    // The chair asking is taken to sit right after the thrower, so its predecessor is left out of
    // the search.
    const int thrower = Chair(chair) ? PrevChair(chair) : -1;
    if (OtherClaimsOpen(chair, thrower)) return 0;
    return 1;
}

// True when this chair has an option and no other chair but the thrower has one, so its claim need
// not wait. A chi option counts only for the chair after the thrower.
int CMJTableLogic::IsSoleClaimant(int chair, int thrower) {
    if (!Chair(chair) || chair == thrower || m_dwPGCHFlags[chair] == 0) return 0;
    if (OtherClaimsOpen(chair, thrower)) return 0;
    if ((m_dwPGCHFlags[chair] & CLAIM_CHI) && chair != NextChair(thrower)) return 0;
    return 1;
}

int CMJTableLogic::IsJokerCard(int id) {
    return IsJokerTile(id, m_nJokerID, m_nJokerID2, m_dwOptions);
}

int CMJTableLogic::CountJokers(int chair) {
    if (!Chair(chair) || !(m_dwOptions & OPT_JOKERS)) return 0;
    int count2 = 0;
    // The two joker kinds come back apart, one as the result and one through the pointer, and are
    // added up.
    const int count1 =
        GetJokerCounts(m_nHandCounts[chair], m_nJokerID, m_nJokerID2, m_dwOptions, &count2);
    return count1 + count2;
}

// ---- The throw and the claim options ----------------------------------------------------------

int CMJTableLogic::PlayCards(int chair, const int* ids) {
    const int tile = ids[0];
    // Checked before anything changes, so a refused throw leaves the table as it was.
    if (!Chair(chair) || !IsCardInHand(chair, tile)) return 0;
    m_nGangCount = 0;
    ClearPendingGang();
    CCardTableLogic::PlayCards(chair, ids);
    m_OutCards[chair].push_back(tile);
    // The joker streak is brought up to date before claims open, because StreakBlocks reads it
    // when a claim arrives.
    if (IsJokerCard(tile)) {
        OnJokerThrown(chair);
    } else {
        OnPlainThrown(chair);
    }
    for (int c = 0; c < m_nChairCount; ++c) {
        // The chair after the thrower is asked about one bit more than the others: 7 is 3 plus 4.
        // Chi belongs to that chair alone, as IsSoleClaimant also demands.
        const int wanted = (c == NextChair(chair) ? 7 : 3) | CLAIM_HU;
        HuRecord record;
        ClearHuRecord(&record);
        m_dwPGCHFlags[c] = static_cast<std::uint32_t>(GetClaimOptions(c, tile, &record, wanted));
    }
    // Needs a loop of its own: whether a chair is the sole claimant depends on the flags of all
    // the others, which are complete only now.
    for (int c = 0; c < m_nChairCount; ++c) {
        if (IsSoleClaimant(c, chair)) m_dwClaimState[c] |= 0x20;
    }
    SetStatus100();
    // Comes last, since the steps above work from the thrower. IsValidChi then finds the next
    // chair already current.
    AdvanceToChairWithCards();
    return 1;
}

// The total per chair always grows, but the streak is kept only under option 0x20000. Example:
// chair 2 throws two jokers and the streak is 2; then chair 3 throws one and the streak is 1 for
// chair 3.
void CMJTableLogic::OnJokerThrown(int chair) {
    if (!Chair(chair)) return;
    m_nJokerThrows[chair] += 1;
    if (!(m_dwOptions & 0x20000)) return;
    if (m_nJokerStreakChair == chair) {
        m_nJokerStreak += 1;
    } else {
        m_nJokerStreakChair = chair;
        m_nJokerStreak = 1;
    }
}

// Only a plain tile from the chair that holds the streak ends it; plain throws by others leave it
// running.
void CMJTableLogic::OnPlainThrown(int chair) {
    if (chair == m_nJokerStreakChair) {
        m_nJokerStreakChair = -1;
        m_nJokerStreak = 0;
    }
}

// Works out which of the wanted claims the chair could make on the tile. The results of the tests
// are joined with OR, so each must come back as its claim bit or 0.
int CMJTableLogic::GetClaimOptions(int chair, int tile, HuRecord* record, int wanted) {
    if (!Chair(chair)) return 0;
    int options = 0;
    if (wanted & CLAIM_PENG) options |= CanPengOn(chair, tile);
    if (wanted & CLAIM_GANG) options |= CanGangOn(chair, tile, 1);
    if ((wanted & CLAIM_CHI) && !(m_dwOptions & OPT_NO_CHI)) options |= CanChiOn(chair, tile);
    // Option 0x200 keeps hu out of the offers after a throw.
    if ((wanted & CLAIM_HU) && !(m_dwOptions & 0x200)) {
        options |= TestHu(chair, tile, record, HU_ON_DISCARD) ? CLAIM_HU : 0;
    }
    return options;
}

int CMJTableLogic::CanPengOn(int chair, int tile) {
    if (!Chair(chair)) return 0;
    return CanPengCounts(m_nHandCounts[chair], tile, m_nJokerID, m_nJokerID2, m_dwOptions);
}

// The mode picks the test: 1 for a gang on a discard, 4 for four tiles in the hand, 2 for adding
// to a peng. Another mode gives 0.
int CMJTableLogic::CanGangOn(int chair, int tile, int mode) {
    if (!Chair(chair)) return 0;
    if (mode == 1) {
        return CanGangCounts(m_nHandCounts[chair], tile, m_nJokerID, m_nJokerID2, m_dwOptions);
    }
    if (mode == 4) {
        int shape = 0;
        // The shape found is not passed on; callers learn only that a quad exists.
        return FindQuadShape(m_nHandCounts[chair], m_nJokerID, m_nJokerID2, m_dwOptions, &shape);
    }
    if (mode == 2) return CanAddToPeng(chair, tile);
    return 0;
}

// Compares the tile with each of the three tiles in every peng of the chair, so one of matching
// shape is enough.
int CMJTableLogic::CanAddToPeng(int chair, int tile) {
    if (!Chair(chair)) return 0;
    const int shape = ShapeOf(tile);
    for (const MeldUnit& u : m_PengUnits[chair]) {
        for (int k = 0; k < 3; ++k) {
            if (u.ids[k] >= 0 && ShapeOf(u.ids[k]) == shape) return CLAIM_GANG;
        }
    }
    return 0;
}

int CMJTableLogic::CanChiOn(int chair, int tile) {
    if (!Chair(chair)) return 0;
    return CanChiCounts(m_nHandCounts[chair], tile, m_nJokerID, m_nJokerID2, m_dwOptions);
}

int CMJTableLogic::CanFlowerOn(int chair, int tile) {
    if (!Chair(chair)) return 0;
    return CanFlowerCounts(m_nHandCounts[chair], tile, m_nJokerID, m_nJokerID2, m_dwOptions);
}

// Fills a request with a throw of one tile for a player who did not act. All 64 places are set to
// -1 first, so nothing of an earlier request stays; a bad chair leaves the tile at -1 too.
int CMJTableLogic::MakeAutoThrow(int* request) {
    const int chair = request[req::kChair];
    for (int i = 0; i < 64; ++i)
        request[req::kThrowTiles + i] = -1;
    request[req::kThrowCount] = 1;
    request[req::kThrowTiles] = Chair(chair) ? FirstCardOfChair(chair) : -1;
    request[req::kThrowValue] = 1;
    return 1;
}

int CMJTableLogic::CopyChairCounts(int chair, int* out) {
    if ((m_dwStatus & ST_HAND_ENDED) || !Chair(chair)) return 0;
    // The caller's array must have room for kCardShapeSlots ints. Once the hand has ended the
    // counts are refused and out is not written.
    std::memcpy(out, m_nHandCounts[chair], sizeof(int) * kCardShapeSlots);
    return 1;
}

// ---- Records ----------------------------------------------------------------------------------

void CMJTableLogic::FillStartHeader(StartHeader& h) {
    // Clears the whole record first, so a field not set below goes out as 0.
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.gameId, m_szGameId, sizeof h.gameId);
    h.handNumber = m_nGameCount;
    h.silverUnit = m_nSilverUnit;
    h.scoreUnit = m_nScoreUnit;
    h.banker = m_nBanker;
    h.bankerRun = m_nBankerRun;
    h.currentChair = m_nCurrentChair;
    h.status = m_dwStatus;
    h.startHuCode = 0;
    if ((m_dwStatus & ST_PLAYING) && !m_Cards.empty() && Chair(m_nBanker)) {
        // The banker's last dealt tile: the second of the two it takes after the passes.
        const int total = static_cast<int>(m_Cards.size());
        const int passes = (m_dwOptions & 0x10) ? 16 : 12;
        // Follows the order of Deal. With 4 chairs and 12 tiles each, places 0 to 47 go in the
        // passes and the first chair then takes 48 and 49, so the offset is 49; with 16 each it is
        // 64.
        const int offset = m_nChairCount * passes + ((m_dwOptions & 0x10) ? 0 : 1);
        const int tile =
            m_Cards[static_cast<std::size_t>(((m_nDealStart + offset) % total + total) % total)].id;
        // The ownership test matters when the banker was not dealt to first: the tile then belongs
        // to another chair and no opening hu is reported.
        if (IsCardInHand(m_nBanker, tile) && CanHuWithLast(m_nBanker, tile)) {
            h.startHuCode = CLAIM_HU;
        }
    }
    h.firstDealChair = m_nFirstDealChair;
    h.lastBanker = m_nLastBanker;
    h.turnSeconds = m_nTurnSeconds;
    h.cardParam3 = m_nCardParam3;
    h.cardParam2 = m_nCardParam2;
    h.allSilver = m_bAllSilverGame ? 1 : 0;
    h.allFlag4000 = m_bAllFlag4000 ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        h.dice[i] = m_nDice[i];
    h.startCount = m_nStartCount;
    h.chiAllowed = (m_dwOptions & OPT_NO_CHI) ? 0 : 1;
    h.optionFlags[0] = (m_dwOptions & 0x20000000) ? 1 : 0;
    h.optionFlags[1] = (m_dwOptions & 0x40000000) ? 1 : 0;
    h.optionFlags[2] = (m_dwOptions & 0x80000000) ? 1 : 0;
    h.wallStart = m_nDealStart;
    h.jokerIndex = m_nJokerIndex;
    h.jokerId = m_nJokerID;
    h.jokerId2 = m_nJokerID2;
    h.faceUpTile = m_nJokerIndex >= 0 ? GetCardIdAt(m_nJokerIndex) : -1;
    h.tailTaken = m_nTailTaken;
    h.nextHead = m_nNextHead;
    h.claimSeconds = m_nClaimSeconds;
    h.autoMoveDelay = 2;
}

// Copies the growing lists of melds and tiles into a block of fixed size. Every slot is first
// marked empty with -1, so a reader can tell unused places from tile 0.
void CMJTableLogic::FillMeldBlock(MeldBlock& b) {
    const MeldUnit empty = {{-1, -1, -1, -1}, -1, {0, 0}};
    for (int c = 0; c < kRecordChairs; ++c) {
        for (int m = 0; m < kMaxMelds; ++m) {
            b.peng[c][m] = b.chi[c][m] = b.mingGang[c][m] = b.anGang[c][m] = b.pengGang[c][m] =
                empty;
        }
        b.pengCount[c] = b.chiCount[c] = b.mingGangCount[c] = b.anGangCount[c] = 0;
        b.pengGangCount[c] = b.thrownCount[c] = b.flowerCount[c] = 0;
        for (int i = 0; i < kMaxThrown; ++i)
            b.thrown[c][i] = b.flowers[c][i] = -1;
    }
    auto copyUnits = [](const std::vector<MeldUnit>& from, MeldUnit* to, std::int32_t* count) {
        int n = 0;
        for (const MeldUnit& u : from) {
            // Melds beyond the block's room are left out, and the count gives the number stored,
            // not the number held.
            if (n >= kMaxMelds) break;
            to[n++] = u;
        }
        *count = n;
    };
    auto copyIds = [](const std::vector<int>& from, std::int32_t* to, std::int32_t* count) {
        int n = 0;
        for (int id : from) {
            if (n >= kMaxThrown) break;
            to[n++] = id;
        }
        *count = n;
    };
    // Bounded by both the table and the record; chairs beyond the table keep their empty entries.
    for (int c = 0; c < m_nChairCount && c < kRecordChairs; ++c) {
        copyUnits(m_PengUnits[c], b.peng[c], &b.pengCount[c]);
        copyUnits(m_ChiUnits[c], b.chi[c], &b.chiCount[c]);
        copyUnits(m_MingGangUnits[c], b.mingGang[c], &b.mingGangCount[c]);
        copyUnits(m_AnGangUnits[c], b.anGang[c], &b.anGangCount[c]);
        copyUnits(m_PengGangUnits[c], b.pengGang[c], &b.pengGangCount[c]);
        copyIds(m_OutCards[c], b.thrown[c], &b.thrownCount[c]);
        copyIds(m_FlowerCards[c], b.flowers[c], &b.flowerCount[c]);
    }
}

// Writes the base layer's part first, then this layer's words behind it, then the meld block.
// Returns 0 with the buffer untouched by this layer when it is too small or the base layer fails.
int CMJTableLogic::FillTableInfo(std::uint8_t* buffer, int size, int chair, int hide) {
    const RecordBytes r{buffer, size};
    if (!r.Fits(kMJTableSnapshotSize)) return 0;
    if (!CCardTableLogic::FillTableInfo(buffer, size, chair, hide)) return 0;
    std::memset(buffer + kCardTableInfoSize, 0, kMJTableSnapshotSize - kCardTableInfoSize);
    const int words[] = {m_nClaimSeconds,
                         m_nMJParam,
                         static_cast<int>(m_dwHuRules),
                         static_cast<int>(m_dwHuRulesEx),
                         static_cast<int>(m_dwReservedMJ[0]),
                         static_cast<int>(m_dwReservedMJ[1]),
                         m_nStartCount,
                         m_nBankerRun,
                         m_nJokerID2,
                         m_nHeadTaken,
                         m_nTailTaken,
                         m_nNextHead};
    // The offsets must leave no overlap: twelve words of 4 bytes from 5764 end at 5812, where the
    // per-chair words begin.
    for (int i = 0; i < 12; ++i)
        r.Set(5764 + 4 * i, words[i]);
    for (int c = 0; c < kMJChairs; ++c) {
        r.Set(5812 + 4 * c, static_cast<std::int32_t>(m_dwPGCHFlags[c]));
        r.Set(5828 + 4 * c, static_cast<std::int32_t>(m_dwClaimState[c]));
        r.Set(5856 + 4 * c, m_nJokerThrows[c]);
        for (int k = 0; k < kMJChairs; ++k) {
            // Each table of 4 by 4 words takes 64 bytes, so the three start at 5884, 5948 and 6012
            // and end at 6076, where the meld block follows.
            r.Set(5884 + 16 * c + 4 * k, m_nPengFrom[c][k]);
            r.Set(5948 + 16 * c + 4 * k, m_nChiFrom[c][k]);
            r.Set(6012 + 16 * c + 4 * k, m_nGangFrom[c][k]);
        }
    }
    r.Set(5844, m_nGangTile);
    r.Set(5848, m_nGangChair);
    r.Set(5852, m_nGangSource);
    r.Set(5872, m_nJokerStreakChair);
    r.Set(5876, m_nJokerStreak);
    r.Set(5880, m_nGangCount);
    auto block = std::make_unique<MeldBlock>();
    FillMeldBlock(*block);
    EncodeMeldBlock(*block, buffer + 6076);
    return 1;
}

// The run grows by 1 when the record names the same banker again and goes back to 1 when it
// changes.
int CMJTableLogic::UpdateBankerRun(std::uint8_t* record, int size) {
    const int next = RecordBytes{record, size}.Get(692);
    if (next != m_nBanker) {
        m_nBankerRun = 1;
    } else {
        m_nBankerRun += 1;
    }
    return m_nBankerRun;
}

// After a draw the bank moves on; with no valid winner it goes to chair 0. It stays if the banker
// won, alone or with others, and moves on otherwise. The words it reads must already be in the
// record.
int CMJTableLogic::GetNextBanker(std::uint8_t* record, int size) {
    const RecordBytes r{record, size};
    if (r.Get(kEndFlags) & END_DRAW) return NextChair(m_nBanker);
    const int winner = r.Get(680);
    if (!Chair(winner)) return 0;
    // The winner word holds only the lowest winning chair. With banker 2 and winners 1 and 2 it
    // says 1, but the banker's own word at 660 + 8 is 1, so the bank stays.
    if (winner == m_nBanker || (Chair(m_nBanker) && r.Get(660 + 4 * m_nBanker) > 0)) {
        return m_nBanker;
    }
    return NextChair(m_nBanker);
}

// The order matters: results, winner and flags go in first, because GetNextBanker reads them back
// from the record, and the base layer completes it last.
int CMJTableLogic::FillEndRecord(std::uint8_t* record, int size, int value) {
    const RecordBytes r{record, size};
    if (!r.Fits(kMJEndRecordSize)) return 0;
    for (int c = 0; c < kMJChairs; ++c) {
        // Seats beyond the table get zero meld counts, since the record always has four entries.
        const bool seat = c < m_nChairCount;
        r.Set(580 + 4 * c, seat ? static_cast<int>(m_MingGangUnits[c].size()) : 0);
        r.Set(596 + 4 * c, seat ? static_cast<int>(m_AnGangUnits[c].size()) : 0);
        r.Set(612 + 4 * c, seat ? static_cast<int>(m_PengGangUnits[c].size()) : 0);
        r.Set(628 + 4 * c, seat ? static_cast<int>(m_FlowerCards[c].size()) : 0);
        r.Set(644 + 4 * c, m_nHuResult[c]);
        r.Set(660 + 4 * c, m_nHuResult[c] > 0 ? 1 : 0);
    }
    r.Set(676, m_nHuFromChair);
    r.Set(680, m_nWinChair);
    r.Set(684, m_nHuCard);
    r.Set(688, m_nBankerRun);
    // The end flags are the base layer's first word; they are written here already so that the
    // next banker is chosen from this hand's flags (after a draw, for one).
    r.Set(kEndFlags, m_nGroupMode);
    r.Set(692, GetNextBanker(record, size));
    r.Set(700, m_nWinCount);
    return CCardTableLogic::FillEndRecord(record, size, value);
}

int CMJTableLogic::CompareWithBanker(std::uint8_t*, int, int) {
    if ((m_nGroupMode & END_DRAW) || m_nWinCount <= 0) return 0;
    // Tells whether the banker is among the winners; the record passed in is not used.
    return Chair(m_nBanker) && m_nHuResult[m_nBanker] > 0;
}

// Adds each chair's extra points to the totals, once per unit. With -8 points, a score unit of 10
// and a total of 100, the new total is 20.
int CMJTableLogic::AdjustEndTotals(std::uint8_t* record, int size, int* scoreTotals,
                                   int* silverTotals) {
    const RecordBytes r{record, size};
    for (int c = 0; c < m_nChairCount; ++c) {
        // Held in 64 bits so that the product is formed without overflow before ClampToInt brings
        // it back to an int.
        const long long v = r.Get(kEndExtra + 4 * c);
        scoreTotals[c] = ClampToInt(scoreTotals[c] + v * m_nScoreUnit);
        // A silver unit of 0 leaves the silver totals as they are.
        if (m_nSilverUnit != 0) silverTotals[c] = ClampToInt(silverTotals[c] + v * m_nSilverUnit);
    }
    return 1;
}

}  // namespace rules
