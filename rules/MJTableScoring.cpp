// The mahjong layer: the hu tests over the hand-shape analysis, the choice of the best reading,
// the gain tests that mark special hands, and the frame of the settlement.
#include <cstring>

#include "rules/MJTableLogic.h"

namespace rules {

namespace {

// Tells readings whose first unit stands for the whole hand from those built of ordinary units.
// The suit gains give up on such a reading, and the plain-joker gain switches to a test on the
// hand counts.
bool WholeHandKind(int kind) {
    return kind == UNIT_KNITTED || kind == UNIT_SEVEN_HONOURS || kind == UNIT_ALL_HONOURS ||
           kind == UNIT_ALL_258;
}

// Answers the bit even when record is null, so a gain can be asked as a plain yes or no.
std::uint32_t Mark(HuRecord* record, std::uint32_t bit) {
    if (record != nullptr) record->kindBits |= bit;
    return bit;
}

}  // namespace

// Gives the hand without the winning tile, which is what the hu tests expect, since they take that
// tile as a separate argument. A self-drawn tile is already in the hand counts, so one of its
// shape comes off: 14 tiles held become 13 plus the tile. A discard was never counted, so nothing
// is removed. The caller's array must hold kShapeSlots ints.
void CMJTableLogic::HuCounts(int chair, int tile, int kind, int* counts) {
    std::memcpy(counts, m_nHandCounts[chair], sizeof(int) * kShapeSlots);
    if (kind == HU_SELF_DRAWN) {
        const int shape = ShapeOf(tile);
        // The guard keeps a count from going negative when the shape is invalid or not held; the
        // counts then stay as copied.
        if (IsValidShape(shape) && counts[shape] > 0) counts[shape] -= 1;
    }
}

// A yes or no question on a self-drawn tile; the record is scratch and thrown away. It goes
// through the virtual TestHu, so a derived table answers by its own rules.
int CMJTableLogic::CanHuWithLast(int chair, int tile) {
    if (tile == -1) return 0;
    HuRecord record;
    ClearHuRecord(&record);
    return TestHu(chair, tile, &record, HU_SELF_DRAWN);
}

// Takes no account of the chair's melds and compares no readings; CanHuFull adds the melds through
// GetHuExtra, and FindBestHu picks by fan.
int CMJTableLogic::TestHu(int chair, int tile, HuRecord* record, int kind) {
    if (!Chair(chair)) return 0;
    int counts[kShapeSlots];
    HuCounts(chair, tile, kind, counts);
    return IsHuWithTile(counts, tile, m_nJokerID, m_nJokerID2, m_dwOptions, m_dwHuRules, record,
                        kind);
}

int CMJTableLogic::CanHuFull(int chair, int tile, HuRecord* record, int kind) {
    if (!Chair(chair)) return 0;
    int counts[kShapeSlots];
    HuCounts(chair, tile, kind, counts);
    return CanHu(counts, tile, m_nJokerID, m_nJokerID2, m_dwOptions, m_dwHuRules, record, kind,
                 GetHuExtra(chair));
}

int CMJTableLogic::CheckHu(int chair, int tile, HuRecord* record, int kind) {
    return FindBestHu(chair, tile, record, kind);
}

// Tries each hand reading in turn, scores it with CalcHuFan and keeps the one with the highest
// fan. A reading worth 0 fan is dropped, so 0 means either no hu or no hu that scores.
int CMJTableLogic::FindBestHu(int chair, int tile, HuRecord* record, int kind) {
    if (!Chair(chair) || record == nullptr) return 0;
    const int extra = GetHuExtra(chair);
    int counts[kShapeSlots];
    HuCounts(chair, tile, kind, counts);
    // The caller must hand in an initialised record, because the low three bits of kind are or-ed
    // into what is there. They remain set even when no reading is found.
    record->kindBits |= static_cast<std::uint32_t>(kind) & 0x7;
    HuRecord best, work;
    ClearHuRecord(&best);
    int bestFan = 0;
    bool found = false;
    const std::uint32_t f = m_dwOptions, h = m_dwHuRules;
    const int j1 = m_nJokerID, j2 = m_nJokerID2;
    // Only a strictly higher fan replaces the best so far, so on a tie the earlier checker wins:
    // fans of 2, 5 and 5 keep the second reading.
    auto consider = [&](int won) {
        if (!won) return;
        MergeHuRecord(&work, record);
        const int fan = CalcHuFan(chair, tile, &work, kind);
        if ((!found && fan > 0) || (found && fan > bestFan)) {
            best = work;
            bestFan = fan;
            found = true;
        }
    };
    using Checker =
        int (*)(const int*, int, int, int, std::uint32_t, std::uint32_t, HuRecord*, int);
    // The order of this table decides ties between readings of equal fan, so moving an entry can
    // change which units and wait are reported.
    const Checker checkers[] = {CheckJokerPairWait, CheckSingleWait, CheckTripletWait,
                                CheckClosedWait,    CheckEdgeWait,   CheckOpenWait,
                                CheckSevenPairsHu,  CheckKnittedHu,  CheckSevenHonoursHu};
    for (Checker check : checkers) {
        // Cleared for each checker, so units or bits left by an earlier one cannot leak into the
        // next reading.
        ClearHuRecord(&work);
        consider(check(counts, tile, j1, j2, f, h, &work, kind));
    }
    // These two take the meld summary as an extra argument, so they do not fit the Checker
    // signature and are called apart from the loop.
    ClearHuRecord(&work);
    consider(CheckAllHonoursHu(counts, tile, j1, j2, f, h, &work, kind, extra));
    ClearHuRecord(&work);
    consider(CheckAll258Hu(counts, tile, j1, j2, f, h, &work, kind, extra));
    if (!found) return 0;
    *record = best;
    return bestFan;
}

// The gain dispatcher of this layer: marks the gains its hu-rule word asks for, scores nothing.
int CMJTableLogic::CalcHuFan(int chair, int tile, HuRecord* record, int kind) {
    using Gain = std::uint32_t (CMJTableLogic::*)(int, int, HuRecord*, int);
    // The hu-rule bit that switches a gain on is the same bit the gain sets in kindBits, so both
    // words can be read with one set of masks. A new entry should keep that match.
    static const struct {
        std::uint32_t bit;
        Gain gain;
    } gains[] = {{0x100, &CMJTableLogic::GainHeavenly},
                 {0x200, &CMJTableLogic::GainEarthly},
                 {0x800, &CMJTableLogic::GainBanker},
                 {0x1000, &CMJTableLogic::GainAllTriplets},
                 {0x2000, &CMJTableLogic::GainPureSuit},
                 {0x4000, &CMJTableLogic::GainMixedSuit},
                 {0x8000, &CMJTableLogic::GainAllHonours},
                 {0x10000, &CMJTableLogic::GainNoJoker},
                 {0x20000, &CMJTableLogic::GainJokersPlain},
                 {0x40000, &CMJTableLogic::GainThreeJokers},
                 {0x80000, &CMJTableLogic::GainFourJokers},
                 {0x100000, &CMJTableLogic::GainAfterGang},
                 {0x200000, &CMJTableLogic::GainSingleTile},
                 {0x400000, &CMJTableLogic::GainLastTile},
                 {0x10000000, &CMJTableLogic::GainConcealed},
                 {0x20000000, &CMJTableLogic::GainSingleOnDiscard}};
    // The answers are ignored on purpose: each gain leaves its result in the record.
    for (const auto& g : gains) {
        if (m_dwHuRules & g.bit) (this->*g.gain)(chair, tile, record, kind);
    }
    // Needs both low bits of the second rule word and bit 0 of waitBits, so it depends on the wait
    // found before scoring. A rule word of 1 alone does nothing here.
    if ((m_dwHuRulesEx & 0x1) && record != nullptr && (record->waitBits & 0x1) &&
        (m_dwHuRulesEx & 0x2)) {
        GainJokerStreak(chair, tile, record, kind);
    }
    // FindBestHu accepts only a fan above 0, so a table that wants wins from it must override this
    // method with one that scores.
    return 0;
}

// ---- Melds and suits ----------------------------------------------------------------------------

std::vector<const std::vector<MeldUnit>*> CMJTableLogic::AllMelds(int chair) const {
    // The pointers refer to the live member lists and stay tied to this table. The chair is not
    // checked here, so callers must do so first.
    return {&m_PengUnits[chair], &m_ChiUnits[chair], &m_MingGangUnits[chair], &m_AnGangUnits[chair],
            &m_PengGangUnits[chair]};
}

int CMJTableLogic::MeldCount(int chair) const {
    // An invalid chair counts as having no melds; AreMelds258 and GetHuExtra rely on this, through
    // HasMelds, before they index the lists.
    if (!Chair(chair)) return 0;
    int n = 0;
    for (const auto* list : AllMelds(chair))
        n += static_cast<int>(list->size());
    return n;
}

int CMJTableLogic::GangCount(int chair) const {
    if (!Chair(chair)) return 0;
    return static_cast<int>(m_MingGangUnits[chair].size() + m_AnGangUnits[chair].size() +
                            m_PengGangUnits[chair].size());
}

// Counts suits present, not tiles: {9, 0, 0, 2, 0} gives 2. The array must have five entries.
int CMJTableLogic::CountNonZeroSuits(const int* suits) {
    int n = 0;
    for (int i = 0; i < 5; ++i)
        n += suits[i] != 0;
    return n;
}

int CMJTableLogic::GetShapeSuit(int shape, int useStandIn) {
    if (useStandIn && (m_dwOptions & OPT_SUBSTITUTE)) {
        int s1 = 0, s2 = 0;
        GetJokerShapes(m_nJokerID, m_nJokerID2, m_dwOptions, &s1, &s2);
        if (shape == GetJokerStandInShape(s1, s2, m_dwOptions)) return s1 / 10;
    }
    return shape / 10;
}

// Adds to suits without clearing it, so the caller zeroes the array once and can add the melds on
// top with CountMeldSuits.
void CMJTableLogic::CountUnitSuits(const HuRecord* record, int useStandIn, int* suits) {
    // The clamp keeps the loop inside the units array if the count is too large.
    const int units = record->unitCount < kMaxHuUnits ? record->unitCount : kMaxHuUnits;
    for (int i = 0; i < units; ++i) {
        for (int e : record->units[i].entries) {
            if (e <= 0) continue;
            const int suit = GetShapeSuit(e, useStandIn);
            if (suit >= 0 && suit < 5) suits[suit] += 1;
        }
    }
}

// Adds one per meld, by its first tile, while CountUnitSuits adds one per entry. The sums
// therefore tell which suits occur, not how many tiles each has.
void CMJTableLogic::CountMeldSuits(int chair, int useStandIn, int* suits) {
    if (!Chair(chair)) return;
    for (const auto* list : AllMelds(chair)) {
        for (const MeldUnit& u : *list) {
            const int suit = GetShapeSuit(ShapeOf(u.ids[0]), useStandIn);
            if (suit >= 0 && suit < 5) suits[suit] += 1;
        }
    }
}

int CMJTableLogic::HasMelds(int chair) {
    return MeldCount(chair) > 0;
}

int CMJTableLogic::AreMelds258(int chair) {
    // A hand without melds answers 0, not 1, so callers must treat "no melds" as its own case.
    if (!HasMelds(chair)) return 0;
    for (const auto* list : AllMelds(chair)) {
        for (const MeldUnit& u : *list) {
            for (int id : u.ids) {
                if (id < 0) continue;
                const int shape = ShapeOf(id);
                // Honours are refused before the value test, so an honour shape fails whatever
                // IsShape258 says of it.
                if (IsHonourShape(shape, m_nJokerID, m_nJokerID2, m_dwOptions) ||
                    !IsShape258(shape)) {
                    return 0;
                }
            }
        }
    }
    return 1;
}

// Sums up the melds for the whole-hand checks: 0 for no melds, 1 when all their tiles are honours,
// 2 when all are 258 tiles, and 0x10000000 when they fit neither. The last value lets a checker
// tell unsuitable melds from an empty table.
int CMJTableLogic::GetHuExtra(int chair) {
    if (!HasMelds(chair)) return 0;
    bool honours = true;
    for (const auto* list : AllMelds(chair)) {
        for (const MeldUnit& u : *list) {
            for (int id : u.ids) {
                if (id >= 0 && !IsHonourTile(id, m_nJokerID, m_nJokerID2, m_dwOptions)) {
                    honours = false;
                }
            }
        }
    }
    const bool only258 = AreMelds258(chair) != 0;
    if (!honours && !only258) return 0x10000000;
    return (honours ? 1 : 0) | (only258 ? 2 : 0);
}

bool CMJTableLogic::AnyChairMeldsOrThrows() {
    for (int c = 0; c < m_nChairCount; ++c) {
        if (MeldCount(c) > 0 || !m_OutCards[c].empty()) return true;
    }
    return false;
}

// ---- Gains
// ---------------------------------------------------------------------------------------

std::uint32_t CMJTableLogic::GainHeavenly(int chair, int, HuRecord* record, int) {
    // One throw or meld by any chair, the winner included, ends the chance, and so does a flower
    // of the banker's own. The kind of hu is not tested.
    if (chair != m_nBanker || AnyChairMeldsOrThrows() || !m_FlowerCards[chair].empty()) return 0;
    return Mark(record, 0x100);
}

// Looks only at the chair's own melds, throws and flowers, so what other chairs have done does not
// void it.
std::uint32_t CMJTableLogic::GainEarthly(int chair, int, HuRecord* record, int kind) {
    if (chair == m_nBanker || MeldCount(chair) > 0 || !m_OutCards[chair].empty() ||
        !m_FlowerCards[chair].empty()) {
        return 0;
    }
    // A self-drawn win has its own catch already counted, hence 1; a win on a discard must come
    // before any catch, hence 0.
    const bool first = (kind == HU_ON_DISCARD && m_nCatchCount[chair] == 0) ||
                       (kind == HU_SELF_DRAWN && m_nCatchCount[chair] == 1);
    return first ? Mark(record, 0x200) : 0;
}

std::uint32_t CMJTableLogic::GainBanker(int chair, int, HuRecord* record, int) {
    return chair == m_nBanker ? Mark(record, 0x800) : 0;
}

// Pengs and gangs fit by nature, so among the melds only a chi rules the gain out. The concealed
// units must be triplets or quads with at most one pair, which refuses a reading made of several
// pairs.
std::uint32_t CMJTableLogic::GainAllTriplets(int chair, int, HuRecord* record, int) {
    if (!m_ChiUnits[chair].empty() || record == nullptr) return 0;
    int pairs = 0;
    const int units = record->unitCount < kMaxHuUnits ? record->unitCount : kMaxHuUnits;
    for (int i = 0; i < units; ++i) {
        const int kind = record->units[i].kind;
        if (kind == UNIT_PAIR) {
            ++pairs;
        } else if (kind != UNIT_TRIPLET && kind != UNIT_QUAD) {
            return 0;
        }
    }
    return pairs <= 1 ? Mark(record, 0x1000) : 0;
}

std::uint32_t CMJTableLogic::GainPureSuit(int chair, int, HuRecord* record, int) {
    if (record == nullptr || (record->unitCount > 0 && WholeHandKind(record->units[0].kind))) {
        return 0;
    }
    int suits[5] = {};
    CountUnitSuits(record, 1, suits);
    CountMeldSuits(chair, 1, suits);
    if (CountNonZeroSuits(suits) != 1) return 0;
    return (suits[0] || suits[1] || suits[2]) ? Mark(record, 0x2000) : 0;
}

std::uint32_t CMJTableLogic::GainMixedSuit(int chair, int, HuRecord* record, int) {
    if (record == nullptr || (record->unitCount > 0 && WholeHandKind(record->units[0].kind))) {
        return 0;
    }
    int suits[5] = {};
    CountUnitSuits(record, 0, suits);
    CountMeldSuits(chair, 0, suits);
    // Exactly one other suit must join suit 3, and suit 4 must be absent: {0, 8, 0, 3, 0} passes,
    // while {5, 4, 0, 0, 0} fails for want of suit 3.
    if (CountNonZeroSuits(suits) != 2 || suits[3] == 0 || suits[4] != 0) return 0;
    return Mark(record, 0x4000);
}

// Covers honour hands built of ordinary units; the reading of kind UNIT_ALL_HONOURS is turned away
// here because its unit kind already names it.
std::uint32_t CMJTableLogic::GainAllHonours(int chair, int, HuRecord* record, int) {
    if (record == nullptr || (record->unitCount > 0 && WholeHandKind(record->units[0].kind))) {
        return 0;
    }
    int suits[5] = {};
    CountUnitSuits(record, 0, suits);
    CountMeldSuits(chair, 0, suits);
    return CountNonZeroSuits(suits) == 1 && suits[3] ? Mark(record, 0x8000) : 0;
}

std::uint32_t CMJTableLogic::GainNoJoker(int chair, int tile, HuRecord* record, int kind) {
    if (!(m_dwOptions & OPT_JOKERS)) return 0;
    int counts[kShapeSlots];
    HuCounts(chair, tile, kind, counts);
    int count2 = 0;
    const int count1 = GetJokerCounts(counts, m_nJokerID, m_nJokerID2, m_dwOptions, &count2);
    // HuCounts has taken a self-drawn tile out and never adds a discard, so the winning tile needs
    // its own joker test.
    if (count1 + count2 > 0 || IsJokerCard(tile)) return 0;
    return Mark(record, 0x10000);
}

std::uint32_t CMJTableLogic::GainJokersPlain(int chair, int tile, HuRecord* record, int kind) {
    if (!(m_dwOptions & OPT_JOKERS) || record == nullptr) return 0;
    // GainNoJoker runs on a scratch record so that its mark cannot reach the real one. A hand
    // without jokers stops here, so the two gains never both hold.
    HuRecord probe;
    ClearHuRecord(&probe);
    if (GainNoJoker(chair, tile, &probe, kind)) return 0;
    bool plain;
    // A whole-hand reading is tested again from the counts, with a scratch record to leave the
    // found units alone. Other readings are judged by the joker slots in their units.
    if (record->unitCount > 0 && WholeHandKind(record->units[0].kind)) {
        int counts[kShapeSlots];
        HuCounts(chair, tile, kind, counts);
        HuRecord scratch;
        ClearHuRecord(&scratch);
        plain = IsHuJokersPlain(counts, tile, m_nJokerID, m_nJokerID2, m_dwOptions, m_dwHuRules,
                                &scratch, kind) != 0;
    } else {
        plain = CountJokerSlots(record) == 0 ||
                CheckJokerUnits(record, m_nJokerID, m_nJokerID2, m_dwOptions) > 0;
    }
    return plain ? Mark(record, 0x20000) : 0;
}

// Exactly three, not at least three, so this gain and GainFourJokers cannot both be marked.
std::uint32_t CMJTableLogic::GainThreeJokers(int chair, int, HuRecord* record, int) {
    return (m_dwOptions & OPT_JOKERS) && CountJokers(chair) == 3 ? Mark(record, 0x40000) : 0;
}

std::uint32_t CMJTableLogic::GainFourJokers(int chair, int, HuRecord* record, int) {
    return (m_dwOptions & OPT_JOKERS) && CountJokers(chair) == 4 ? Mark(record, 0x80000) : 0;
}

std::uint32_t CMJTableLogic::GainAfterGang(int chair, int, HuRecord* record, int) {
    // Flowers serve as well as a gang for the first condition, but m_nGangCount must be nonzero in
    // either case.
    if ((GangCount(chair) == 0 && m_FlowerCards[chair].empty()) || m_nGangCount == 0) return 0;
    return Mark(record, 0x100000);
}

// Holds when one tile is left beside the winning one, the rest of the hand being melded: a
// self-drawn win with two tiles in hand gives held = 1.
std::uint32_t CMJTableLogic::GainSingleTile(int chair, int tile, HuRecord* record, int kind) {
    int counts[kShapeSlots];
    HuCounts(chair, tile, kind, counts);
    int held = 0;
    for (int s = 1; s < kShapeSlots; ++s)
        held += counts[s];
    return held == 1 ? Mark(record, 0x200000) : 0;
}

std::uint32_t CMJTableLogic::GainLastTile(int chair, int, HuRecord* record, int kind) {
    return kind == HU_SELF_DRAWN && IsWallExhausted(chair) ? Mark(record, 0x400000) : 0;
}

// Marks waitBits, not kindBits like the other gains, so it bypasses Mark.
std::uint32_t CMJTableLogic::GainJokerStreak(int chair, int, HuRecord* record, int) {
    if (!(m_dwOptions & 0x20000) || chair != m_nJokerStreakChair || m_nJokerStreak == 0) return 0;
    if (record != nullptr) record->waitBits |= 0x2;
    return 0x2;
}

// A concealed gang is not tested, so it does not break a concealed hand.
std::uint32_t CMJTableLogic::GainConcealed(int chair, int, HuRecord* record, int) {
    if (!m_PengUnits[chair].empty() || !m_ChiUnits[chair].empty() ||
        !m_MingGangUnits[chair].empty()) {
        return 0;
    }
    return Mark(record, 0x10000000);
}

// The narrower sibling of GainSingleTile: the win must be on a discard, and a concealed gang rules
// it out.
std::uint32_t CMJTableLogic::GainSingleOnDiscard(int chair, int tile, HuRecord* record, int kind) {
    if (kind != HU_ON_DISCARD || !m_AnGangUnits[chair].empty()) return 0;
    int counts[kShapeSlots];
    HuCounts(chair, tile, kind, counts);
    int held = 0;
    for (int s = 1; s < kShapeSlots; ++s)
        held += counts[s];
    return held == 1 ? Mark(record, 0x20000000) : 0;
}

// ---- Settlement
// ----------------------------------------------------------------------------------

int CMJTableLogic::ChargeResponsible(std::uint8_t* record, int size, int* scores) {
    const int w = m_nWinChair;
    if (!Chair(w) || m_nWinCount <= 0) return -1;
    // Walks from the chair after the winner, so if several chairs qualify the nearest in turn
    // order pays. Melds are counted in both directions between the pair: two fed to the winner and
    // one taken from the winner reach the limit of 3.
    for (int k = 1, c = NextChair(w); k < m_nChairCount; ++k, c = NextChair(c)) {
        const int given = m_nPengFrom[c][w] + m_nChiFrom[c][w] + m_nGangFrom[c][w] +
                          m_nPengFrom[w][c] + m_nChiFrom[w][c] + m_nGangFrom[w][c];
        if (given < 3) continue;
        // All losses are summed before any score is changed, in a wide type so the sum cannot
        // overflow on the way. With winner 0 and payer 2, {24, -8, -8, -8} becomes {24, 0, -24,
        // 0}.
        long long all = 0;
        for (int i = 0; i < m_nChairCount; ++i) {
            if (scores[i] < 0) all += scores[i];
        }
        scores[c] = ClampToInt(all);
        for (int i = 0; i < m_nChairCount; ++i) {
            if (i != w && i != c) scores[i] = 0;
        }
        // The payer's user id goes into the end record, or 0 when the chair has no player.
        RecordBytes{record, size}.Set(
            696, m_pPlayers[c] ? static_cast<std::int32_t>(m_pPlayers[c]->m_dwUserId) : 0);
        return c;
    }
    return -1;
}

int CMJTableLogic::FillEndExtra(std::uint8_t* record, int size, int, int* scores) {
    // A draw or a hand without a winner skips the win adjustments and settles gangs alone.
    if (m_nWinCount > 0 && !(m_nGroupMode & END_DRAW)) {
        AdjustScores(record, size, scores);
        if (m_dwOptions & 0x80000) ChargeResponsible(record, size, scores);
    }
    // Must stay last: ChargeResponsible zeroes other chairs and gathers every loss onto one, so
    // gang payments added earlier would be wiped or moved to the payer.
    AddGangScores(scores);
    return 1;
}

}  // namespace rules
