// This game's scoring: the hu tests and the search that scores every reading, the fan items,
// and the settlement with gang payments and the zero-sum check.
#include <climits>
#include <cstring>

#include "rules/MJTableLogicEx.h"
#include "rules/RulesEnv.h"

namespace rules {

namespace {

// a * b, kept inside +-2^62 (the settlement clamps what it books to 32 bits afterwards).
long long SaturatingMul(long long a, long long b) {
    // Overflowing 64 bits leaves r without the exact product, so the sign of the bound is taken
    // from the factors instead.
    long long r;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? -(1LL << 62) : (1LL << 62);
    if (r > (1LL << 62)) return 1LL << 62;
    if (r < -(1LL << 62)) return -(1LL << 62);
    return r;
}

}  // namespace

// Folds the fan items into the exponent of 2 that FillEndExtra pays by. Index order matters,
// because a negative item multiplies the sum so far: 2, then -3, then 1 gives 2 * 3 + 1 = 7, and
// the answer is 6. Without a counted positive item the answer is -1.
int CMJTableLogicEx::SumFan(const HuRecord* record, int n) {
    if (n < 1) return -1;
    if (n > 32) n = 32;
    long long sum = 0;
    for (int i = 0; i < n; ++i) {
        // Items 13 and 14 stay out of the common exponent: FillEndExtra adds 3 for those cases
        // itself, and for the paying chair alone.
        if (i == 13 || i == 14) continue;
        const int item = record->fan[i];
        if (item > 0) {
            sum += item;
        } else if (item < 0) {
            sum = SaturatingMul(sum, -static_cast<long long>(item));
        }
    }
    return ClampToInt(sum - 1);
}

// ---- Hand tests on the chair's counts with the won tile -----------------------------------------

namespace {

// The chair's counts with the won tile: the counts already hold it when self-drawn.
void CountsWithTile(const int* hand, int tileShape, int kind, int* out) {
    std::memcpy(out, hand, sizeof(int) * kShapeSlots);
    if (kind != HU_SELF_DRAWN && IsValidShape(tileShape)) out[tileShape] += 1;
}

}  // namespace

// Within each numbered suit the values held must leave the same remainder when divided by 3: 1, 4
// and 7 pass, 1 and 5 fail (remainders 1 and 2). Each suit is judged by itself, and a repeated
// value or an empty suit passes.
bool CMJTableLogicEx::KnittedSpacing(int chair, int tile, int kind) {
    if (!Chair(chair)) return false;
    int counts[kShapeSlots];
    CountsWithTile(m_nHandCounts[chair], ShapeOf(tile), kind, counts);
    for (int base = 0; base < 30; base += 10) {
        int residue = -1;
        for (int v = 1; v <= 9; ++v) {
            if (counts[base + v] == 0) continue;
            if (residue < 0) {
                residue = v % 3;
            } else if (v % 3 != residue) {
                return false;
            }
        }
    }
    return true;
}

// Pools the values of the three suits and demands a gap of at least 3 between any two different
// ones. 1 and 4 in one suit with 7 in another pass; 1 in one suit and 3 in another fail. A value
// held in two suits counts once.
bool CMJTableLogicEx::ValuesSpaced(int chair, int tile, int kind) {
    if (!Chair(chair)) return false;
    int counts[kShapeSlots];
    CountsWithTile(m_nHandCounts[chair], ShapeOf(tile), kind, counts);
    bool present[10] = {};
    for (int base = 0; base < 30; base += 10) {
        for (int v = 1; v <= 9; ++v)
            present[v] = present[v] || counts[base + v] > 0;
    }
    for (int v = 1; v <= 9; ++v) {
        if (!present[v]) continue;
        if ((v + 1 <= 9 && present[v + 1]) || (v + 2 <= 9 && present[v + 2])) return false;
    }
    return true;
}

bool CMJTableLogicEx::SevenHonoursHeld(int chair, int tile, int kind) {
    if (!Chair(chair)) return false;
    int counts[kShapeSlots];
    CountsWithTile(m_nHandCounts[chair], ShapeOf(tile), kind, counts);
    for (int s = 31; s <= 37; ++s) {
        if (counts[s] == 0) return false;
    }
    return true;
}

// ---- Hu tests -----------------------------------------------------------------------------------

int CMJTableLogicEx::TestHu(int chair, int tile, HuRecord* record, int kind) {
    return CanHuFull(chair, tile, record, kind);
}

// Stops at the first form that fits, whatever it is worth; FindBestHu compares them all. A null
// record is allowed, since the tests then write to scratch. The caller's own record is not cleared
// here, so it must come in prepared.
int CMJTableLogicEx::CanHuFull(int chair, int tile, HuRecord* record, int kind) {
    if (!Chair(chair)) return 0;
    int counts[kShapeSlots];
    HuCounts(chair, tile, kind, counts);
    const int extra = GetHuExtra(chair);
    const std::uint32_t f = m_dwOptions, h = m_dwHuRules;
    const int j1 = m_nJokerID, j2 = m_nJokerID2;
    HuRecord scratch;
    HuRecord* rec = record != nullptr ? record : &scratch;
    ClearHuRecord(&scratch);
    if (CheckSevenPairsHu(counts, tile, j1, j2, f, h, rec, kind)) return CLAIM_HU;
    if (CheckAllHonoursHu(counts, tile, j1, j2, f, h, rec, kind, extra)) return CLAIM_HU;
    if (CheckKnittedHu(counts, tile, j1, j2, f, h, rec, kind) &&
        KnittedSpacing(chair, tile, kind)) {
        return CLAIM_HU;
    }
    // The search gets its own record, so a failed search does not touch the caller's. The kind
    // bits go in first because SearchHu copies them into the readings it scores.
    HuRecord found;
    ClearHuRecord(&found);
    found.kindBits = static_cast<std::uint32_t>(kind) & 0x7;
    if (SearchHu(counts, tile, j1, j2, f, h, &found, kind, chair) > 0) {
        *rec = found;
        return CLAIM_HU;
    }
    if (CheckThreeGangHu(chair)) return CLAIM_HU;
    return 0;
}

// Prices each form that fits and keeps the dearest. The record is input too: each reading is
// merged with what it holds. It is replaced only when a reading scored above 0; otherwise the
// answer is 0 and only its kindBits have changed.
int CMJTableLogicEx::FindBestHu(int chair, int tile, HuRecord* record, int kind) {
    if (!Chair(chair) || record == nullptr) return 0;
    const int extra = GetHuExtra(chair);
    int counts[kShapeSlots];
    HuCounts(chair, tile, kind, counts);
    record->kindBits = static_cast<std::uint32_t>(kind) & 0x7;
    const std::uint32_t f = m_dwOptions, h = m_dwHuRules;
    const int j1 = m_nJokerID, j2 = m_nJokerID2;
    HuRecord best, work;
    ClearHuRecord(&best);
    int bestFan = 0;
    bool found = false;
    auto keep = [&](const HuRecord& reading, int fan) {
        // Only a higher fan replaces the kept reading, so on a tie the form tested first stays.
        if ((!found && fan > 0) || (found && fan > bestFan)) {
            best = reading;
            bestFan = fan;
            found = true;
        }
    };
    auto score = [&](int won) {
        if (!won) return;
        MergeHuRecord(&work, record);
        keep(work, CalcHuFan(chair, tile, &work, kind));
    };
    // The work record serves one form after another and CalcHuFan adds to its entries, so it is
    // emptied before each test; otherwise items of one form would count in the next.
    ClearHuRecord(&work);
    score(CheckSevenPairsHu(counts, tile, j1, j2, f, h, &work, kind));
    // This form is priced by hand because CalcHuFan never books item 15. It counts as self-drawn
    // whatever kind was passed in.
    if (CheckThreeGangHu(chair)) {
        ClearHuRecord(&work);
        MergeHuRecord(&work, record);
        work.kindBits |= HU_SELF_DRAWN;
        work.fan[0] = kFanValues[0];
        work.fan[15] = kFanValues[15];
        int fan = kFanValues[0] + kFanValues[15];
        if (chair == m_nBanker) {
            work.fan[17] = kFanValues[17];
            fan += kFanValues[17];
        }
        keep(work, fan);
    }
    ClearHuRecord(&work);
    score(CheckKnittedHu(counts, tile, j1, j2, f, h, &work, kind) &&
          KnittedSpacing(chair, tile, kind));
    ClearHuRecord(&work);
    score(CheckAllHonoursHu(counts, tile, j1, j2, f, h, &work, kind, extra));
    ClearHuRecord(&work);
    work.kindBits = record->kindBits;
    // SearchHu may answer CLAIM_HU instead of a fan number, so only its sign is used and score()
    // prices the reading again.
    score(SearchHu(counts, tile, j1, j2, f, h, &work, kind, chair) > 0);
    if (!found) return 0;
    *record = best;
    return bestFan;
}

// ---- The hu search -----------------------------------------------------------------------------

int CMJTableLogicEx::SearchHu(const int* counts, int tile, int jokerId, int jokerId2,
                              std::uint32_t flags, std::uint32_t huRules, HuRecord* record,
                              int kind, int chair) {
    (void)huRules;
    if (((flags & 0x200) && kind == HU_ON_DISCARD) || ((flags & 0x400) && kind == HU_ROB_GANG)) {
        return 0;
    }
    int work[kShapeSlots];
    std::memcpy(work, counts, sizeof work);
    int tileShape = 0, jc2 = 0;
    const int jc1 = PrepareHuCounts(work, tile, jokerId, jokerId2, &tileShape, flags, 0, &jc2);
    if (CountFlowerShapes(work, jokerId, jokerId2, flags) > 0) return 0;
    int js1 = 0, js2 = 0;
    GetJokerShapes(jokerId, jokerId2, flags, &js1, &js2);
    SearchState state;
    ClearHuRecord(&state.best);
    // SearchStep reaches its running best through m_pSearch. The former pointer is put back
    // because state dies with this call and an enclosing search may still need its own.
    SearchState* outer = m_pSearch;
    m_pSearch = &state;
    HuRecord reading;
    ClearHuRecord(&reading);
    if (record != nullptr) reading.kindBits = record->kindBits;
    SearchStep(work, jc1, jc2, js1, js2, reading, false, 0, chair, tile, kind);
    m_pSearch = outer;
    if (state.bestFan <= 0) return 0;
    // FindBestHu runs CalcHuFan on this reading again, and that adds to the entries it finds. Left
    // in place, each item would count twice.
    std::memset(state.best.fan, 0, sizeof state.best.fan);
    if (record != nullptr) *record = state.best;
    return state.stop ? CLAIM_HU : state.bestFan;
}

// Backtracking search: it puts the lowest shape still held into a unit, recurses on the rest and
// takes the unit back. The counts in c and the units in work are shared by every level, so each
// branch must leave both as it found them.
void CMJTableLogicEx::SearchStep(int* c, int jc1, int jc2, int js1, int js2, HuRecord& work,
                                 bool pair, int depth, int chair, int tile, int kind) {
    SearchState& st = *m_pSearch;
    if (st.stop) return;
    if (depth > 10000) {
        st.tooDeep = true;
        return;
    }
    const int jokers = SumJokers(jc1, jc2);
    // Pushes a unit, searches on, and takes it off again.
    auto withUnit = [&](int kind_, int e0, int e1, int e2, int nj1, int nj2, bool nowPair) {
        const int before = work.unitCount;
        AddHuUnit(&work, kind_, e0, e1, e2, 0);
        if (work.unitCount == before) return;  // a record holds eight units at most
        SearchStep(c, nj1, nj2, js1, js2, work, nowPair, depth + 1, chair, tile, kind);
        work.unitCount = before;
    };
    // Takes n jokers; their entries are written as the negative joker shapes.
    auto jokerEntries = [&](int n, int* e, int* nj1, int* nj2) {
        int save1, save2;
        *nj1 = jc1;
        *nj2 = jc2;
        TakeJokers(&save1, &save2, nj1, nj2, n);
        int used1 = save1 - *nj1, used2 = save2 - *nj2;
        for (int i = 0; i < n; ++i)
            e[i] = -TakeOneJoker(&used1, &used2, js1, js2);
    };
    int s = 1;
    while (s < kShapeSlots && c[s] <= 0)
        ++s;
    // All plain tiles are placed. Without jokers the reading counts only if it has a pair. Jokers
    // left over must form units of their own: five with no pair yet can go as 3 + 2 or 2 + 3,
    // while a single one fits nothing and ends the branch.
    if (s == kShapeSlots) {
        if (jokers == 0) {
            if (!pair) return;
            HuRecord scored = work;
            std::memset(scored.fan, 0, sizeof scored.fan);
            const int fan = CalcHuFan(chair, tile, &scored, kind);
            if (fan > st.bestFan) {
                st.best = scored;
                st.bestFan = fan;
            }
            // Enough fan ends the search: the other branches return at their first test, and the
            // counts are still restored on the way up.
            if (fan >= m_nEnoughFan) st.stop = true;
            return;
        }
        int e[3], nj1, nj2;
        if (jokers >= 3) {
            jokerEntries(3, e, &nj1, &nj2);
            withUnit(UNIT_TRIPLET, e[0], e[1], e[2], nj1, nj2, pair);
        }
        if (!pair && jokers >= 2) {
            jokerEntries(2, e, &nj1, &nj2);
            withUnit(UNIT_PAIR, e[0], e[1], 0, nj1, nj2, true);
        }
        return;
    }
    // A joker read as a plain tile of its own shape.
    if (jc1 > 0 && IsValidShape(js1)) {
        // The joker moves into the tile counts, so the next level can use it as a real tile with a
        // positive entry. Each such step uses up a joker, which bounds the recursion.
        c[js1] += 1;
        SearchStep(c, jc1 - 1, jc2, js1, js2, work, pair, depth + 1, chair, tile, kind);
        c[js1] -= 1;
    }
    if (jc2 > 0 && IsValidShape(js2)) {
        c[js2] += 1;
        SearchStep(c, jc1, jc2 - 1, js1, js2, work, pair, depth + 1, chair, tile, kind);
        c[js2] -= 1;
    }
    const int n = c[s];
    int e[3], nj1, nj2;
    // Triplets.
    if (n >= 3) {
        c[s] -= 3;
        withUnit(UNIT_TRIPLET, s, s, s, jc1, jc2, pair);
        c[s] += 3;
    }
    // Tried even when three tiles are held: of three 5s, two can form the triplet with a joker
    // while the third goes into 5-6-7.
    if (n >= 2 && jokers >= 1) {
        jokerEntries(1, e, &nj1, &nj2);
        c[s] -= 2;
        withUnit(UNIT_TRIPLET, s, s, e[0], nj1, nj2, pair);
        c[s] += 2;
    }
    if (n >= 1 && jokers >= 2) {
        jokerEntries(2, e, &nj1, &nj2);
        c[s] -= 1;
        withUnit(UNIT_TRIPLET, s, e[0], e[1], nj1, nj2, pair);
        c[s] += 1;
    }
    // The pair.
    if (!pair) {
        if (n >= 2) {
            c[s] -= 2;
            withUnit(UNIT_PAIR, s, s, 0, jc1, jc2, true);
            c[s] += 2;
        }
        if (n >= 1 && jokers >= 1) {
            jokerEntries(1, e, &nj1, &nj2);
            c[s] -= 1;
            withUnit(UNIT_PAIR, s, e[0], 0, nj1, nj2, true);
            c[s] += 1;
        }
    }
    // Runs that start at s; missing places filled by jokers.
    auto run = [&](int a, int b, int d) {
        // The first shape is s and is held, so only the other two can need a joker. With 3 and 4
        // held but no 5, missing is 1 and the entries are 3, 4 and a negative joker shape.
        const int shapes[3] = {a, b, d};
        int missing = 0;
        for (int k = 1; k < 3; ++k)
            missing += c[shapes[k]] <= 0;
        if (missing > jokers) return;
        int je[3] = {}, mj1 = jc1, mj2 = jc2;
        if (missing > 0) jokerEntries(missing, je, &mj1, &mj2);
        int entries[3], used = 0;
        bool took[3] = {};
        for (int k = 0; k < 3; ++k) {
            if (k == 0 || c[shapes[k]] > 0) {
                entries[k] = shapes[k];
                took[k] = true;
                c[shapes[k]] -= 1;
            } else {
                entries[k] = je[used++];
            }
        }
        withUnit(UNIT_RUN, entries[0], entries[1], entries[2], mj1, mj2, pair);
        // The counts no longer tell which places came from the hand, since taking the last tile of
        // a shape also leaves 0. The took marks do.
        for (int k = 0; k < 3; ++k) {
            if (took[k]) c[shapes[k]] += 1;
        }
    };
    if (s < 30) {
        if (s % 10 >= 1 && s % 10 <= 7) run(s, s + 1, s + 2);
        return;
    }
    // Honours form runs only under this option. Any three different shapes of 31 to 34 will do, so
    // a run from 31 may leave out 34, 33 or 32; 35, 36 and 37 form a single run.
    if (m_dwOptions & OPT_HONOUR_RUNS) {
        if (s == 31) {
            run(31, 32, 33);
            run(31, 32, 34);
            run(31, 33, 34);
        } else if (s == 32) {
            run(32, 33, 34);
        } else if (s == 35) {
            run(35, 36, 37);
        }
    }
}

// ---- Fan items ----------------------------------------------------------------------------------

int CMJTableLogicEx::CalcHuFan(int chair, int tile, HuRecord* record, int kind) {
    // Adds the items of one reading to record->fan and answers their total. The entries must come
    // in empty, or old values stay mixed into what SumFan later reads.
    if (!Chair(chair) || record == nullptr) return 0;
    int total = 0;
    auto book = [&](int item, int value) {
        record->fan[item] += value;
        total += value;
    };
    book(0, kFanValues[0]);
    if ((m_dwHuRules & HU_SEVEN_PAIRS) && (record->kindBits & HU_SEVEN_PAIRS)) {
        const int quads = CountRecordQuads(record);
        if (quads < 1) {
            book(9, kFanValues[9]);
        } else {
            book(10, kFanValues[10] + quads);
        }
    } else if ((m_dwHuRules & HU_KNITTED) && (record->kindBits & HU_KNITTED)) {
        // The four grades exclude each other: both conditions give item 8, spacing alone 6, the
        // honours alone 7, neither 5.
        const bool spaced = ValuesSpaced(chair, tile, kind);
        const bool honours = SevenHonoursHeld(chair, tile, kind);
        if (spaced && honours) {
            book(8, kFanValues[8]);
        } else if (spaced) {
            book(6, kFanValues[6]);
        } else if (honours) {
            book(7, kFanValues[7]);
        } else {
            book(5, kFanValues[5]);
        }
    } else if (GainAllTriplets(chair, tile, record, kind)) {
        book(1, kFanValues[1]);
    }
    // Either the record is already marked, or each tile of the hand and melds must pass. The any
    // flag keeps an empty set of tiles from passing.
    bool allHonours = (m_dwHuRules & 0x8000) && (record->kindBits & 0x8000);
    if (!allHonours) {
        int counts[kShapeSlots];
        CountsWithTile(m_nHandCounts[chair], ShapeOf(tile), kind, counts);
        bool any = false;
        allHonours = true;
        for (int s = 1; s < kShapeSlots && allHonours; ++s) {
            if (counts[s] <= 0) continue;
            any = true;
            allHonours = IsHonourShape(s, m_nJokerID, m_nJokerID2, m_dwOptions) != 0;
        }
        for (const auto* list : AllMelds(chair)) {
            for (const MeldUnit& u : *list) {
                for (int id : u.ids) {
                    if (id < 0) continue;
                    any = true;
                    allHonours =
                        allHonours && IsHonourTile(id, m_nJokerID, m_nJokerID2, m_dwOptions) != 0;
                }
            }
        }
        allHonours = allHonours && any;
    }
    if (allHonours) book(11, kFanValues[11]);
    if (GainPureSuit(chair, tile, record, kind)) {
        book(2, kFanValues[2]);
    } else if (GainMixedSuit(chair, tile, record, kind)) {
        book(3, kFanValues[3]);
    }
    // Runs of the reading covering 1 to 9 of one numbered suit.
    for (int base = 0; base < 30; base += 10) {
        // A place filled by a joker has a negative entry and covers no value. The nine values must
        // come from one suit, and the item is booked once at most.
        bool covered[10] = {};
        const int units = record->unitCount < kMaxHuUnits ? record->unitCount : kMaxHuUnits;
        for (int i = 0; i < units; ++i) {
            if (record->units[i].kind != UNIT_RUN) continue;
            for (int k = 0; k < 3; ++k) {
                const int e = record->units[i].entries[k];
                if (e > base && e <= base + 9) covered[e - base] = true;
            }
        }
        bool all = true;
        for (int v = 1; v <= 9; ++v)
            all = all && covered[v];
        if (all) {
            book(4, kFanValues[4]);
            break;
        }
    }
    if (GainAfterGang(chair, tile, record, kind)) {
        // With m_nGangCount at 3 the item is worth its value plus 2, and item 18 is not added on
        // top.
        book(12, kFanValues[12] + (m_nGangCount > 1 ? m_nGangCount - 1 : 0));
    } else if (kind == HU_SELF_DRAWN) {
        book(18, kFanValues[18]);
    }
    if (m_bGangPao && kind == HU_ON_DISCARD) book(13, kFanValues[13]);
    if (kind == HU_ROB_GANG) book(14, kFanValues[14]);
    if (chair == m_nBanker) book(17, kFanValues[17]);
    return total;
}

// ---- Settlement ---------------------------------------------------------------------------------

int CMJTableLogicEx::AddGangScores(int* scores) {
    // Each entry of m_AnGangUnits gives its chair 8 and takes 2 from every chair, itself included:
    // +6, -2, -2, -2 at four chairs. Each of the other gangs, and each count in m_nFourOutCount,
    // gives 4 and takes 1: +3, -1, -1, -1. The constants balance for four chairs.
    const int n = m_nChairCount;
    long long s[kMaxChairs] = {};
    for (int c = 0; c < n; ++c)
        s[c] = scores[c];
    for (int c = 0; c < n; ++c) {
        s[c] += m_nPreScore[c];
        for (std::size_t g = 0; g < m_AnGangUnits[c].size(); ++g) {
            s[c] += 8;
            for (int o = 0; o < n; ++o)
                s[o] -= 2;
        }
        const long long fours = static_cast<long long>(m_MingGangUnits[c].size()) +
                                static_cast<long long>(m_PengGangUnits[c].size()) +
                                m_nFourOutCount[c];
        s[c] += 4 * fours;
        for (int o = 0; o < n; ++o)
            s[o] -= fours;
    }
    for (int c = 0; c < n; ++c)
        scores[c] = ClampToInt(s[c]);
    return 1;
}

int CMJTableLogicEx::FillEndExtra(std::uint8_t* record, int size, int, int* scores) {
    const int n = m_nChairCount;
    // Gang scores are booked on a draw as well; only the payments for the win depend on the test
    // below.
    AddGangScores(scores);
    const bool won = !(m_nGroupMode & END_DRAW) && m_nWinCount > 0 && Chair(m_nWinChair);
    if (won) {
        const int w = m_nWinChair;
        const int f = SumFan(&m_HuRecords[w], 32);
        long long s[kMaxChairs] = {};
        for (int c = 0; c < n; ++c)
            s[c] = scores[c];
        // Each other chair pays both stake factors times m times 2^e. With factors of 1, f = 3 and
        // a win on a discard, an uninvolved chair pays 8. A banker who is also m_nHuFromChair pays
        // 2 * 2 * 8 = 32, or 256 if item 13 was booked, since e is then 6.
        for (int c = 0; c < n; ++c) {
            if (c == w) continue;
            const bool banker = c == m_nBanker;
            const bool from = c == m_nHuFromChair;
            int e = f;
            long long m = banker ? 2 : 1;
            if (m_nGroupMode & END_SELF_DRAWN) {
                e = f;
            } else if (m_nGroupMode & END_DISCARD_WIN) {
                e = from && m_HuRecords[w].fan[13] >= 1 ? f + 3 : f;
                m *= from ? 2 : 1;
            } else if (m_nGroupMode & END_ROBBED_GANG) {
                e = from ? f + 3 : f;
                m *= from ? 2 : 1;
            }
            // 2^e truncated to an integer: nothing below 2^0, and at most 2^40.
            const long long power = e < 0 ? 0 : (e > 40 ? (1LL << 40) : (1LL << e));
            long long amount = SaturatingMul(m_nStakeFactor[w], m_nStakeFactor[c]);
            amount = SaturatingMul(amount, m);
            amount = SaturatingMul(amount, power);
            s[c] -= amount;
            s[w] += amount;
        }
        for (int c = 0; c < n; ++c)
            scores[c] = ClampToInt(s[c]);
        if (m_dwOptions & 0x80000) ChargeResponsible(record, size, scores);
    }
    AdjustScores(record, size, scores);
    long long sum = 0;
    for (int c = 0; c < n; ++c)
        sum += scores[c];
    // A table that does not balance is not settled at all: the gang scores are dropped together
    // with the win.
    if (sum != 0) {
        LogPrintf("错误的记分错误，记分总和不为0!");
        for (int c = 0; c < n; ++c)
            scores[c] = 0;
    }
    return 1;
}

}  // namespace rules
