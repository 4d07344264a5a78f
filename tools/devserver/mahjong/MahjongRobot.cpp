/*
 * Judges hands for the robots from the number of tiles held of each shape. Shanten splits the
 * counts into three suits and the honours, gets each group's best splits from SuitOf, which
 * searches a group once per thread and then remembers it, and joins them into the whole hand's
 * distance from winning. ChooseDiscard, ShantenAfterTaking, MeldHelps and ChooseChi copy the
 * chair's counts from the table logic, change the copy by the move in question and compare shanten
 * values. Nothing here makes a move; the caller sends it.
 */
#include "tools/devserver/mahjong/MahjongRobot.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace robot {

namespace {

constexpr int kLastShape = 37;  // the white dragon; numbered suits are 1..29

// A numbered shape is ten times its suit plus its number, so 10 and 20 are gaps: 9 and 11 both
// count as numbered but lie in different suits.
bool Numbered(int s) {
    return s < 30 && s % 10 != 0;
}

// What one suit (or the honours, which make no runs) can contribute: for each number of sets
// (0..4) and with or without the pair, the most partial sets (two tiles of a set); -1 where that
// is not reachable.
struct SuitBest {
    std::int8_t partials[5][2];
};

// Tries the splits of the counts from index i on, lowest tile first: triplet, run, pair (as the
// hand's pair or as a partial set), two neighbours, two with a gap. Each branch takes its tiles
// out of c, recurses and puts them back, so c is unchanged on return.
void SearchSuit(int* c, int n, bool runs, int i, int sets, int partials, int pair, SuitBest& best) {
    while (i < n && c[i] == 0)
        ++i;
    if (i == n) {
        // The caps keep the index and the stored value in range; a fifth set cannot help a hand
        // that needs four.
        const int m = std::min(sets, 4);
        const int p = std::min(partials, 8);
        if (p > best.partials[m][pair]) best.partials[m][pair] = static_cast<std::int8_t>(p);
        return;
    }
    if (c[i] >= 3) {
        c[i] -= 3;
        SearchSuit(c, n, runs, i, sets + 1, partials, pair, best);
        c[i] += 3;
    }
    if (runs && i + 2 < n && c[i + 1] > 0 && c[i + 2] > 0) {
        --c[i], --c[i + 1], --c[i + 2];
        SearchSuit(c, n, runs, i, sets + 1, partials, pair, best);
        ++c[i], ++c[i + 1], ++c[i + 2];
    }
    if (c[i] >= 2) {
        c[i] -= 2;
        if (!pair) SearchSuit(c, n, runs, i, sets, partials, 1, best);
        SearchSuit(c, n, runs, i, sets, partials + 1, pair, best);
        c[i] += 2;
    }
    if (runs && i + 1 < n && c[i + 1] > 0) {
        --c[i], --c[i + 1];
        SearchSuit(c, n, runs, i, sets, partials + 1, pair, best);
        ++c[i], ++c[i + 1];
    }
    if (runs && i + 2 < n && c[i + 2] > 0) {
        --c[i], --c[i + 2];
        SearchSuit(c, n, runs, i, sets, partials + 1, pair, best);
        ++c[i], ++c[i + 2];
    }
    // The rest of this shape stays single.
    const int keep = c[i];
    c[i] = 0;
    SearchSuit(c, n, runs, i + 1, sets, partials, pair, best);
    c[i] = keep;
}

// Suits recur from hand to hand, so each thread keeps what it has worked out.
const SuitBest& SuitOf(const int* counts, int n, bool runs) {
    // The key holds the counts as base-5 digits, hence the clamp to 0..4. A suit starts from 1 and
    // has nine digits, so its keys begin at 1953125; the honours start from 0 with seven digits
    // and stay below 78125, so the two never collide.
    thread_local std::unordered_map<std::uint32_t, SuitBest> cache;
    std::uint32_t key = runs ? 1 : 0;
    int c[9] = {};
    for (int i = 0; i < n; ++i) {
        c[i] = std::clamp(counts[i], 0, 4);
        key = key * 5 + static_cast<std::uint32_t>(c[i]);
    }
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    SuitBest best;
    std::memset(best.partials, -1, sizeof best.partials);
    SearchSuit(c, n, runs, 0, 0, 0, 0, best);
    return cache.emplace(key, best).first->second;
}

// Neighbours of a shape in the hand: a tile with many is worth keeping.
int Neighbours(const int* counts, int s) {
    // Each further copy weighs 3, a direct neighbour 2 and a tile two away 1. With two 5s, one 6
    // and one 7 of a suit, a 5 scores 3 + 2 + 1 = 6.
    int n = 3 * (counts[s] - 1);
    if (Numbered(s)) {
        for (int d : {-2, -1, 1, 2}) {
            const int t = s + d;
            if (t > 0 && t / 10 == s / 10 && t % 10 != 0)
                n += (d == 1 || d == -1 ? 2 : 1) * counts[t];
        }
    }
    return n;
}

void CopyCounts(rules::CMJTableLogicEx& t, int chair, int* out) {
    std::memcpy(out, t.m_nHandCounts[chair], sizeof(int) * rules::kShapeSlots);
}

// The lowest shanten over the throws from counts (one tile more than a waiting hand).
int BestAfterThrow(int* counts, int melds) {
    int best = 9;
    for (int s = 1; s <= kLastShape; ++s) {
        if (counts[s] == 0) continue;
        --counts[s];
        best = std::min(best, Shanten(counts, melds));
        ++counts[s];
    }
    return best;
}

int ShapeOf(int tile) {
    return rules::GetTileShape(tile, rules::kGameFlags);
}

}  // namespace

int Shanten(const int* counts, int melds) {
    // The three suits and the honours combined: the most partials for each number of sets and
    // pair, with one pair at most.
    std::int8_t total[5][2];
    // Before the first group only "no sets, no pair" is reachable; each group then extends the
    // reachable states, and -1 keeps the others out.
    std::memset(total, -1, sizeof total);
    total[0][0] = 0;
    for (int group = 0; group < 4; ++group) {
        const SuitBest& suit =
            group < 3 ? SuitOf(counts + 10 * group + 1, 9, true) : SuitOf(counts + 31, 7, false);
        std::int8_t next[5][2];
        std::memset(next, -1, sizeof next);
        for (int m1 = 0; m1 < 5; ++m1) {
            for (int q1 = 0; q1 < 2; ++q1) {
                if (total[m1][q1] < 0) continue;
                for (int m2 = 0; m2 < 5; ++m2) {
                    for (int q2 = 0; q2 < 2 - q1; ++q2) {
                        if (suit.partials[m2][q2] < 0) continue;
                        const int m = std::min(m1 + m2, 4);
                        const int p = total[m1][q1] + suit.partials[m2][q2];
                        std::int8_t& slot = next[m][q1 | q2];
                        if (p > slot) slot = static_cast<std::int8_t>(std::min(p, 16));
                    }
                }
            }
        }
        std::memcpy(total, next, sizeof total);
    }
    int best = 8;
    for (int m = 0; m < 5; ++m) {
        for (int q = 0; q < 2; ++q) {
            if (total[m][q] < 0) continue;
            const int sets = std::min(m + melds, 4);
            // Eight steps, less two for each set, one for each partial that still has a set to
            // become, and one for the pair. Three sets, a partial and a pair give 8 - 6 - 1 - 1 =
            // 0; four sets and a pair give -1.
            best = std::min(best, 8 - 2 * sets - std::min<int>(total[m][q], 4 - sets) - q);
        }
    }
    if (melds == 0) {
        int pairs = 0, kinds = 0;
        for (int s = 1; s <= kLastShape; ++s) {
            pairs += counts[s] >= 2;
            kinds += counts[s] > 0;
        }
        // Seven pairs need seven different shapes, so four alike count as one pair. Six pairs and
        // a single give 6 - 6 + 0 = 0. Laid-out melds rule this shape out.
        best = std::min(best, 6 - pairs + std::max(0, 7 - kinds));
    }
    return best;
}

int MeldCount(rules::CMJTableLogicEx& t, int chair) {
    return static_cast<int>(t.m_PengUnits[chair].size() + t.m_ChiUnits[chair].size() +
                            t.m_MingGangUnits[chair].size() + t.m_AnGangUnits[chair].size() +
                            t.m_PengGangUnits[chair].size());
}

int TilesOfShape(rules::CMJTableLogicEx& t, int chair, int shape, int* out, int max) {
    int ids[rules::kHandSlots];
    const int n = t.GetHandIds(chair, ids, rules::kHandSlots);
    int k = 0;
    for (int i = 0; i < n && k < max; ++i) {
        if (ids[i] >= 0 && ShapeOf(ids[i]) == shape) out[k++] = ids[i];
    }
    return k;
}

int ChooseDiscard(rules::CMJTableLogicEx& t, int chair) {
    int counts[rules::kShapeSlots];
    CopyCounts(t, chair, counts);
    const int melds = MeldCount(t, chair);
    int bestShape = -1, bestShanten = 99, bestKeep = 1 << 20;
    // Going down from the dragons with strict comparisons means that a full tie keeps the higher
    // shape, so honours go before numbered tiles.
    for (int s = kLastShape; s >= 1; --s) {
        if (counts[s] == 0) continue;
        --counts[s];
        const int sh = Shanten(counts, melds);
        ++counts[s];
        const int keep = Neighbours(counts, s);
        if (sh < bestShanten || (sh == bestShanten && keep < bestKeep)) {
            bestShape = s;
            bestShanten = sh;
            bestKeep = keep;
        }
    }
    int tile = -1;
    if (bestShape > 0) TilesOfShape(t, chair, bestShape, &tile, 1);
    return tile;
}

int ShantenAfterTaking(rules::CMJTableLogicEx& t, int chair, int tile) {
    int counts[rules::kShapeSlots];
    CopyCounts(t, chair, counts);
    const int s = ShapeOf(tile);
    // A tile without a countable shape is not added, which keeps the index inside the array.
    if (s > 0 && s <= kLastShape) ++counts[s];
    return BestAfterThrow(counts, MeldCount(t, chair));
}

bool MeldHelps(rules::CMJTableLogicEx& t, int chair, const int* removeShapes, int n) {
    int counts[rules::kShapeSlots];
    CopyCounts(t, chair, counts);
    const int melds = MeldCount(t, chair);
    const int now = Shanten(counts, melds);
    for (int i = 0; i < n; ++i) {
        const int s = removeShapes[i];
        if (s <= 0 || s > kLastShape || counts[s] == 0) return false;
        --counts[s];
    }
    // A peng or chi is followed by a throw; a gang by a tile from the tail, then a throw, which
    // leaves as many tiles as now.
    const int after = n == 3 ? Shanten(counts, melds + 1) : BestAfterThrow(counts, melds + 1);
    // A gang may leave the shanten as it is, because it still brings a replacement tile; a peng or
    // chi must lower it.
    return n == 3 ? after <= now : after < now;
}

bool ChooseChi(rules::CMJTableLogicEx& t, int chair, int tile, int* pair) {
    const int s = ShapeOf(tile);
    if (!Numbered(s)) return false;
    static const int kRuns[3][2] = {{-2, -1}, {-1, 1}, {1, 2}};
    for (const auto& run : kRuns) {
        const int a = s + run[0], b = s + run[1];
        // The suit and gap checks stop runs at the ends of a suit: for 11, s - 2 is 9 in the suit
        // below, and for 12 it is the gap 10.
        if (a <= 0 || a / 10 != s / 10 || b / 10 != s / 10 || a % 10 == 0 || b % 10 == 0) continue;
        const int shapes[2] = {a, b};
        if (!MeldHelps(t, chair, shapes, 2)) continue;
        if (TilesOfShape(t, chair, a, &pair[0], 1) == 1 &&
            TilesOfShape(t, chair, b, &pair[1], 1) == 1) {
            return true;
        }
    }
    return false;
}

}  // namespace robot
