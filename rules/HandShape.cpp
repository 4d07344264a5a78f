#include "rules/HandShape.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rules {

namespace {

constexpr int kHu = CLAIM_HU;

// The library's block copy and fill, called through pointers the compiler cannot see through: GCC
// otherwise writes copies of a few hundred bytes inline as string instructions, which are slow
// to start, and the analysis copies a count array or a record for nearly every hand it tests.
void* (*const volatile g_copyBlock)(void*, const void*, std::size_t) = std::memcpy;
void* (*const volatile g_fillBlock)(void*, int, std::size_t) = std::memset;

void CopyCounts(int* dst, const int* src) {
    g_copyBlock(dst, src, sizeof(int) * kShapeSlots);
}

int JokerShapeOf(int jokerId, std::uint32_t flags) {
    if (jokerId < 0) return 0;
    return MakeShape(GetTileSuit(jokerId, flags), GetTileValue(jokerId, flags));
}

// ---- Special hands (their hu-rule bit is tested first) -------------------------------------

struct JokerInfo {
    int jokerId;
    int jokerId2;
    int shape1;
    int shape2;
};

// The shapes a count array holds, found once for all the special-hand checks.
struct Held {
    const int* counts;
    int total;  // sum of the counts of shapes 1..63
    int n;      // shapes with a count other than 0
    unsigned char shapes[kShapeSlots];
};

void Summarize(const int* counts, Held& h) {
    h.counts = counts;
    h.total = 0;
    h.n = 0;
    for (int s = 1; s < kShapeSlots; ++s) {
        // Without a branch: the scan runs for every test and its branch would be unpredictable.
        const int c = counts[s];
        h.total += c;
        h.shapes[h.n] = static_cast<unsigned char>(s);
        h.n += c != 0;
    }
}

int CountFlowers(const Held& h, int jokerId, int jokerId2, std::uint32_t flags) {
    int n = 0;
    if (GetTileCallbacks().isFlowerShape == DefaultIsFlowerShape) {
        // The default answer (shape / 10 > 3) without a call per held shape: the shapes are in
        // rising order, so the flowers are the last ones.
        for (int i = h.n - 1; i >= 0 && h.shapes[i] >= 40; --i)
            n += h.counts[h.shapes[i]];
        return n;
    }
    for (int i = 0; i < h.n; ++i) {
        const int s = h.shapes[i];
        if (IsFlowerShape(s, jokerId, jokerId2, flags)) n += h.counts[s];
    }
    return n;
}

int CheckSevenPairs(const Held& h, int jc1, int jc2, const JokerInfo& j, std::uint32_t,
                    std::uint32_t huRules, HuRecord* record) {
    if (!(huRules & HU_SEVEN_PAIRS)) return 0;
    const int jokers = SumJokers(jc1, jc2);
    const int total = h.total + jokers;
    if (total != 12 && total != 14) return 0;
    int odd = 0;
    for (int i = 0; i < h.n; ++i) {
        const int c = h.counts[h.shapes[i]];
        if (c < 0 || c > 4) return 0;  // no real hand holds such a count
        if (c == 1 || c == 3) ++odd;
    }
    if (odd > jokers) return 0;
    int c1 = jc1, c2 = jc2;
    for (int i = 0; i < h.n; ++i) {
        const int s = h.shapes[i];
        const int n = h.counts[s];
        int used1 = 0, used2 = 0;
        if (n == 1 || n == 3) {
            int save1, save2;
            TakeJokers(&save1, &save2, &c1, &c2, 1);
            used1 = save1 - c1;
            used2 = save2 - c2;
        }
        RecordHuUnit(record, n >= 3 ? UNIT_QUAD : UNIT_PAIR, s, used1, used2, j.shape1, j.shape2,
                     -1, 0);
    }
    return 1;
}

int CheckKnitted(const Held& h, int jc1, int jc2, const JokerInfo& j, std::uint32_t flags,
                 std::uint32_t huRules, HuRecord* record) {
    if (!(huRules & HU_KNITTED)) return 0;
    if (h.total + SumJokers(jc1, jc2) != 14) return 0;
    const int* counts = h.counts;
    for (int i = 0; i < h.n; ++i) {
        const int s = h.shapes[i];
        if (counts[s] >= 2) return 0;
        if (counts[s] < 0) continue;
        if (IsHonourShape(s, j.jokerId, j.jokerId2, flags) || s % 10 == 9) continue;
        if ((s + 1 < kShapeSlots && counts[s + 1] > 0) ||
            (s + 2 < kShapeSlots && counts[s + 2] > 0)) {
            return 0;
        }
    }
    AddHuUnit(record, UNIT_KNITTED, 0, 0, 0, 0);
    return 1;
}

int CheckSevenHonours(const Held& h, int jc1, int jc2, const JokerInfo&, std::uint32_t flags,
                      std::uint32_t huRules, HuRecord* record) {
    if (!(huRules & HU_SEVEN_HONOURS)) return 0;
    int jokers = SumJokers(jc1, jc2);
    for (int s = 31; s <= 37; ++s) {
        if (h.counts[s] > 0) continue;
        if ((flags & 0x400000) || jokers <= 0) return 0;
        --jokers;
    }
    AddHuUnit(record, UNIT_SEVEN_HONOURS, 0, 0, 0, 0);
    return 1;
}

int CheckAllHonours(const Held& h, int jc1, int jc2, const JokerInfo& j, std::uint32_t flags,
                    std::uint32_t huRules, HuRecord* record) {
    if (!(huRules & HU_ALL_HONOURS)) return 0;
    int held = 0;
    for (int i = 0; i < h.n; ++i) {
        const int s = h.shapes[i];
        if (h.counts[s] < 0) continue;
        if (!IsHonourShape(s, j.jokerId, j.jokerId2, flags)) return 0;
        held += h.counts[s];
    }
    if (held + SumJokers(jc1, jc2) < 1) return 0;
    AddHuUnit(record, UNIT_ALL_HONOURS, 0, 0, 0, 0);
    return 1;
}

int CheckAll258(const Held& h, int jc1, int jc2, const JokerInfo& j, std::uint32_t flags,
                std::uint32_t huRules, HuRecord* record) {
    if (!(huRules & HU_ALL_258)) return 0;
    int held = 0;
    for (int i = 0; i < h.n; ++i) {
        const int s = h.shapes[i];
        if (h.counts[s] < 0) continue;
        if (IsHonourShape(s, j.jokerId, j.jokerId2, flags) || !IsShape258(s)) return 0;
        held += h.counts[s];
    }
    if (held + SumJokers(jc1, jc2) < 1) return 0;
    AddHuUnit(record, UNIT_ALL_258, 0, 0, 0, 0);
    return 1;
}

using SpecialCheck = int (*)(const Held&, int, int, const JokerInfo&, std::uint32_t, std::uint32_t,
                             HuRecord*);

// With substitution on and exactly one tile of the first joker's shape, a checker gets a second
// try with that tile read as the substitute shape.
int TwiceWithStandIn(SpecialCheck check, const Held& h, int jc1, int jc2, const JokerInfo& j,
                     std::uint32_t flags, std::uint32_t huRules, HuRecord* record) {
    if (check(h, jc1, jc2, j, flags, huRules, record)) return 1;
    if (!(flags & OPT_SUBSTITUTE) || !IsValidShape(j.shape1) || h.counts[j.shape1] != 1) return 0;
    const int standIn = GetJokerStandInShape(j.shape1, j.shape2, flags);
    if (!IsValidShape(standIn) || standIn == j.shape1) return 0;
    int moved[kShapeSlots];
    CopyCounts(moved, h.counts);
    moved[j.shape1] -= 1;
    moved[standIn] += 1;
    Held movedHeld;
    Summarize(moved, movedHeld);
    return check(movedHeld, jc1, jc2, j, flags, huRules, record);
}

// ---- Quick test for the plain decomposition (no jokers, no honour runs) ----------------------

// Whether the nine counts from v[i] on split into runs, triplets and fours (no pair).
// v has two zero entries after the nine values.
bool SuitSplitsFrom(int* v, int i) {
    while (i < 9 && v[i] == 0)
        ++i;
    if (i >= 9) return true;
    const int x = v[i];
    int options[3];
    int n = 0;
    options[n++] = x;  // every tile of this value starts a run
    if (x >= 3) options[n++] = x - 3;
    if (x >= 4) options[n++] = x - 4;
    for (int k = 0; k < n; ++k) {
        const int r = options[k];
        if (r > 0 && (i > 6 || v[i + 1] < r || v[i + 2] < r)) continue;
        v[i] = 0;
        v[i + 1] -= r;
        v[i + 2] -= r;
        const bool ok = SuitSplitsFrom(v, i + 1);
        v[i] = x;
        v[i + 1] += r;
        v[i + 2] += r;
        if (ok) return true;
    }
    return false;
}

bool SuitSplitsWithPair(int* v) {
    for (int i = 0; i < 9; ++i) {
        if (v[i] < 2) continue;
        v[i] -= 2;
        const bool ok = SuitSplitsFrom(v, 0);
        v[i] += 2;
        if (ok) return true;
    }
    return false;
}

// Split results of one suit of nine counts 0..4, keyed in base 5 and filled in as met:
// bit 0 known, bit 1 splits without a pair, bit 2 splits with one pair.
std::atomic<std::uint8_t> g_suitSplits[1953125];

std::uint8_t SuitSplits(int key) {
    std::uint8_t known = g_suitSplits[key].load(std::memory_order_relaxed);
    if (known & 1) return known;
    int v[11] = {};
    for (int i = 0, k = key; i < 9; ++i, k /= 5)
        v[i] = k % 5;
    std::uint8_t result = 1;
    if (SuitSplitsFrom(v, 0)) result |= 2;
    if (SuitSplitsWithPair(v)) result |= 4;
    g_suitSplits[key].store(result, std::memory_order_relaxed);
    return result;
}

// 1 when DecomposeHand would succeed, 0 when it would fail, -1 when the counts are outside what
// this test covers (then the search itself decides).
int QuickDecomposes(const int* counts) {
    if (counts[10] != 0 || counts[20] != 0) return -1;
    int pairs = 0;
    for (int base = 1; base < 30; base += 10) {
        int key = 0;
        for (int i = 8; i >= 0; --i) {
            const int c = counts[base + i];
            if (c < 0 || c > 4) return -1;
            key = key * 5 + c;
        }
        if (key == 0) continue;
        const std::uint8_t split = SuitSplits(key);
        if (split & 2) continue;
        if (!(split & 4)) return 0;
        ++pairs;
    }
    for (int s = 30; s < kShapeSlots; ++s) {
        const int c = counts[s];
        if (c < 0 || c > 4) return -1;
        if (c == 1) return 0;
        if (c == 2) ++pairs;
    }
    return pairs <= 1 ? 1 : 0;
}

// ---- Plain hands: no jokers, no honour runs, the default shape classes -----------------------
// Most hands tested win nothing. For them the analysis below answers from a few sums and the
// suit table, without the summary, the special-hand checkers and the search; a hand that may win
// goes the full way, so every answer and record stays the one the full analysis gives.

bool DefaultShapeClasses() {
    const TileCallbacks& now = GetTileCallbacks();
    return now.isFlowerShape == DefaultIsFlowerShape && now.isHonourShape == DefaultIsHonourShape;
}

// Whether the plain analysis covers the call: the jokers and the stand-in play no part.
bool PlainCase(int jc1, int jc2, std::uint32_t flags, int mode) {
    return jc1 == 0 && jc2 == 0 && !(flags & (OPT_HONOUR_RUNS | OPT_SUBSTITUTE)) &&
           (static_cast<std::uint32_t>(mode) & kSpecialHandBits) == 0 && DefaultShapeClasses();
}

#if defined(__SSE2__)
// The 64 counts as bytes, with one more tile of shape `added` (0: none): saturated, so that a
// count outside 0..4 stays outside; entry 0 (no shape) cleared.
void PackCounts(const int* counts, int added, __m128i b[4]) {
    const auto* v = reinterpret_cast<const __m128i*>(counts);
    const __m128i one = _mm_set1_epi8(1), addedShape = _mm_set1_epi8(static_cast<char>(added));
    __m128i place = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int i = 0; i < 4; ++i) {
        const __m128i lo =
            _mm_packs_epi32(_mm_loadu_si128(v + 4 * i), _mm_loadu_si128(v + 4 * i + 1));
        const __m128i hi =
            _mm_packs_epi32(_mm_loadu_si128(v + 4 * i + 2), _mm_loadu_si128(v + 4 * i + 3));
        const __m128i tile = _mm_and_si128(_mm_cmpeq_epi8(place, addedShape), one);
        b[i] = _mm_adds_epi8(_mm_packs_epi16(lo, hi), tile);
        place = _mm_add_epi8(place, _mm_set1_epi8(16));
    }
    b[0] = _mm_and_si128(
        b[0], _mm_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
}
#endif

// What a group of tiles (a suit, or one honour or other shape) asks of the decomposition.
enum GroupNeed : std::uint8_t { kGroupSplits, kGroupNeedsPair, kGroupFails };

// One suit of nine counts 0..4: its base-5 key, its tile count and whether it holds a four.
struct Suit {
    int key = 0;
    int sum = 0;
    bool four = false;
};

Suit ReadSuit(const int* values) {
    Suit suit;
    for (int i = 8; i >= 0; --i) {
        suit.key = suit.key * 5 + values[i];
        suit.sum += values[i];
        suit.four |= values[i] == 4;
    }
    return suit;
}

GroupNeed SuitNeed(const Suit& suit) {
    if (suit.key == 0) return kGroupSplits;
    // Units of three leave a suit's count a multiple of three, the pair adds two, and only a four
    // adds one: a suit one tile more than a multiple of three without a four never splits.
    // Otherwise the table decides.
    if (suit.sum % 3 == 1 && !suit.four) return kGroupFails;
    const std::uint8_t split = SuitSplits(suit.key);
    return (split & 2) ? kGroupSplits : (split & 4) ? kGroupNeedsPair : kGroupFails;
}

GroupNeed SingleShapeNeed(int c) {
    return c == 1 ? kGroupFails : c == 2 ? kGroupNeedsPair : kGroupSplits;
}

constexpr int kPowersOf5[9] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625};

// The groups of a hand, analysed once for every tile that may be added to it: how many groups
// fail or need the pair.
struct PlainGroups {
    Suit suits[3];
    GroupNeed suit[3] = {};
    int fails = 0;
    int pairs = 0;

    void Count(GroupNeed need) {
        fails += need == kGroupFails;
        pairs += need == kGroupNeedsPair;
    }
    explicit PlainGroups(const int* counts) {
        for (int g = 0; g < 3; ++g) {
            suits[g] = ReadSuit(counts + 10 * g + 1);
            suit[g] = SuitNeed(suits[g]);
            Count(suit[g]);
        }
        for (int s = 30; s < kShapeSlots; ++s)
            Count(SingleShapeNeed(counts[s]));
    }
    // Whether the hand with one more tile of shape s (held before: had, at most 3) may split.
    bool MaySplitWith(int s, int had) const {
        if (s >= 30) {
            const GroupNeed before = SingleShapeNeed(had), after = SingleShapeNeed(had + 1);
            const int f = fails - (before == kGroupFails) + (after == kGroupFails);
            const int p = pairs - (before == kGroupNeedsPair) + (after == kGroupNeedsPair);
            return f == 0 && p <= 1;
        }
        const int g = s / 10;
        if (fails - (suit[g] == kGroupFails) > 0) return false;
        const int p = pairs - (suit[g] == kGroupNeedsPair);
        if (p > 1) return false;
        Suit with = suits[g];
        with.key += kPowersOf5[s % 10 - 1];
        with.sum += 1;
        with.four |= had == 3;
        const GroupNeed now = SuitNeed(with);
        return now == kGroupSplits || (now == kGroupNeedsPair && p == 0);
    }
};

// ---- A plain hand as sets of shapes ---------------------------------------------------------

constexpr std::uint64_t ShapeBits(int first, int last, int step = 1) {
    std::uint64_t bits = 0;
    for (int s = first; s <= last; s += step)
        bits |= std::uint64_t{1} << s;
    return bits;
}

constexpr std::uint64_t kHonourBits = ShapeBits(31, 37);
constexpr std::uint64_t kFlowerBits = ShapeBits(40, 63);
constexpr std::uint64_t kNineBits = ShapeBits(9, 59, 10);
constexpr std::uint64_t k258Bits =
    ShapeBits(2, 28, 10) | ShapeBits(5, 25, 10) | ShapeBits(8, 28, 10);
// The shapes from 30 on: each is a group of its own in the decomposition.
constexpr std::uint64_t kLoneBits = ShapeBits(30, 63);
constexpr std::uint64_t kSuitBits[3] = {ShapeBits(1, 9), ShapeBits(11, 19), ShapeBits(21, 29)};

// A hand of counts 0..4 as sets of shapes, with its tile count and each suit's.
struct HandBits {
    std::uint64_t held = 0;  // count 1..4
    std::uint64_t odd = 0;   // count 1 or 3
    std::uint64_t many = 0;  // count 2..4
    std::uint64_t pair = 0;  // count 2
    std::uint64_t four = 0;  // count 4
    int total = 0;
    int suitSum[3] = {};

    // Adds one tile of shape s (1..63), of which the hand held `had` (0..3) before.
    void AddOne(int s, int had) {
        const std::uint64_t bit = std::uint64_t{1} << s;
        held |= bit;
        odd ^= bit;
        if (had >= 1) many |= bit;
        pair = had == 1 ? pair | bit : pair & ~bit;
        if (had == 3) four |= bit;
        total += 1;
        if (s < 30 && s % 10 != 0) suitSum[s / 10] += 1;
    }
};

// The counts with one more tile of shape `added` (0: none); false when a count is outside 0..4.
bool ReadHandBits(const int* counts, int added, HandBits& h) {
#if defined(__SSE2__)
    __m128i b[4];
    PackCounts(counts, added, b);
    // Every count within 0..4 (unsigned: the negative ones are above), then the three bit planes
    // of the counts as sets.
    const __m128i four = _mm_set1_epi8(4);
    const __m128i top = _mm_max_epu8(_mm_max_epu8(b[0], b[1]), _mm_max_epu8(b[2], b[3]));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(top, four), four)) != 0xFFFF) return false;
    std::uint64_t plane[3] = {};
    for (int i = 0; i < 4; ++i) {
        const auto bits = [i](__m128i m) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * i);
        };
        // Bit k of each byte to the byte's top bit.
        plane[0] |= bits(_mm_slli_epi16(b[i], 7));
        plane[1] |= bits(_mm_slli_epi16(b[i], 6));
        plane[2] |= bits(_mm_slli_epi16(b[i], 5));
    }
    h.held = plane[0] | plane[1] | plane[2];
    h.odd = plane[0];
    h.many = plane[1] | plane[2];
    h.pair = plane[1] & ~plane[0];
    h.four = plane[2];
    const __m128i sum = _mm_add_epi8(_mm_add_epi8(b[0], b[1]), _mm_add_epi8(b[2], b[3]));
    const auto both = [](__m128i x) {
        const __m128i s = _mm_sad_epu8(x, _mm_setzero_si128());
        return _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
    };
    h.total = both(sum);
    // The suits are bytes 1..9, 11..19 (across the first two vectors) and 21..29.
    const __m128i m1 = _mm_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0);
    const __m128i m2 = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1);
    const __m128i m3 = _mm_setr_epi8(-1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i m4 = _mm_setr_epi8(0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0);
    h.suitSum[0] = both(_mm_and_si128(b[0], m1));
    h.suitSum[1] = both(_mm_add_epi8(_mm_and_si128(b[0], m2), _mm_and_si128(b[1], m3)));
    h.suitSum[2] = both(_mm_and_si128(b[1], m4));
#else
    for (int s = 1; s < kShapeSlots; ++s) {
        int c = counts[s];
        if (c < 0 || c > 4) return false;
        c += s == added;
        if (c > 4) return false;
        const std::uint64_t bit = std::uint64_t{1} << s;
        if (c > 0) h.held |= bit;
        if (c & 1) h.odd |= bit;
        if (c > 1) h.many |= bit;
        if (c == 2) h.pair |= bit;
        if (c == 4) h.four |= bit;
        h.total += c;
        if (s < 30 && s % 10 != 0) h.suitSum[s / 10] += c;
    }
#endif
    return true;
}

// Whether a special hand the rules allow wins (no jokers, the default shape classes): the
// checkers' own conditions over the sets.
bool SpecialWins(const HandBits& h, std::uint32_t huRules) {
    // Knitted: in each suit the held values at least three apart (honours and nines are free).
    const std::uint64_t close =
        h.held & ~kHonourBits & ~kNineBits & ((h.held >> 1) | (h.held >> 2));
    return ((huRules & HU_SEVEN_PAIRS) && (h.total == 12 || h.total == 14) && h.odd == 0) ||
           ((huRules & HU_KNITTED) && h.total == 14 && h.many == 0 && close == 0) ||
           ((huRules & HU_SEVEN_HONOURS) && (h.held & kHonourBits) == kHonourBits) ||
           ((huRules & HU_ALL_HONOURS) && h.held != 0 && (h.held & ~kHonourBits) == 0) ||
           ((huRules & HU_ALL_258) && h.held != 0 && (h.held & ~k258Bits) == 0);
}

// Whether the decomposition may succeed, as QuickDecomposes answers: no group fails and at most
// one needs the pair. The shapes from 30 on and each suit's tile count settle most hands before
// the suit table is read.
bool PlainMaySplit(const int* counts, int added, const HandBits& h) {
    if (h.held & ~h.many & kLoneBits) return false;  // a single tile of a lone shape
    const std::uint64_t lonePairs = h.pair & kLoneBits;
    int pairs = (lonePairs != 0) + ((lonePairs & (lonePairs - 1)) != 0);
    if (pairs > 1) return false;
    // Units of three keep a suit's count a multiple of three, the pair adds two and only a four
    // adds one: without a four, one tile more fails and two more needs the pair.
    for (int g = 0; g < 3; ++g) {
        if (h.suitSum[g] == 0 || (h.four & kSuitBits[g])) continue;
        const int rest = h.suitSum[g] % 3;
        if (rest == 1) return false;
        if (rest == 2 && ++pairs > 1) return false;
    }
    for (int g = 0; g < 3; ++g) {
        if (h.suitSum[g] == 0) continue;
        int key = ReadSuit(counts + 10 * g + 1).key;
        if (added > 0 && added / 10 == g) key += kPowersOf5[added % 10 - 1];
        const std::uint8_t split = SuitSplits(key);
        if (!(h.four & kSuitBits[g])) {
            if (!(split & (h.suitSum[g] % 3 == 0 ? 2 : 4))) return false;
        } else if (!(split & 2) && (!(split & 4) || ++pairs > 1)) {
            return false;
        }
    }
    return true;
}

// 0 when the plain hand with one more tile of shape `added` (0: none) certainly wins nothing (the
// record then is as the full analysis leaves it), -1 when the full analysis must decide.
int PlainWinningShape(const int* counts, int added, std::uint32_t huRules, HuRecord* record) {
    HandBits h;
    if (!ReadHandBits(counts, added, h)) return -1;
    if (h.held & kFlowerBits) return 0;  // before the record is cleared, as the full analysis does
    if (h.held & (ShapeBits(10, 10) | ShapeBits(20, 20))) return -1;
    if (SpecialWins(h, huRules) || PlainMaySplit(counts, added, h)) return -1;
    ClearHuRecord(record);
    return 0;
}

// ---- Wait checkers ---------------------------------------------------------------------------

struct WaitContext {
    const int* counts;
    int tile;
    int jokerId;
    int jokerId2;
    std::uint32_t flags;
    std::uint32_t huRules;
    HuRecord* record;
    int mode;
    JokerInfo jokers;
    int rest[kShapeSlots];  // the hand without the tile, jokers taken out when they are on
    int jc1;
    int jc2;
};

void InitWait(WaitContext& w, const int* counts, int tile, int jokerId, int jokerId2,
              std::uint32_t flags, std::uint32_t huRules, HuRecord* record, int mode) {
    w.counts = counts;
    w.tile = tile;
    w.jokerId = jokerId;
    w.jokerId2 = jokerId2;
    w.flags = flags;
    w.huRules = huRules;
    w.record = record;
    w.mode = mode & ~static_cast<int>(kSpecialHandBits);
    w.jokers = {jokerId, jokerId2, 0, 0};
    GetJokerShapes(jokerId, jokerId2, flags, &w.jokers.shape1, &w.jokers.shape2);
    CopyCounts(w.rest, counts);
    w.jc1 = 0;
    w.jc2 = 0;
    if (flags & OPT_JOKERS) {
        int ignored = 0;
        w.jc1 = PrepareHuCounts(w.rest, -1, jokerId, jokerId2, &ignored, flags, 0, &w.jc2);
    }
}

// Reads the tile as the piece at place tilePlace of a unit of the given shapes: the other places
// are held tiles, taken out of the rest; at most maxFill missing places are filled by jokers; the
// remainder must pass IsWinningShape. tileAsJoker writes the tile's own place as a joker entry.
int TryUnit(const WaitContext& w, int kind, const int* shapes, int places, int tilePlace,
            int maxFill, bool tileAsJoker, std::uint32_t waitBit) {
    int rest[kShapeSlots];
    CopyCounts(rest, w.rest);
    bool present[4] = {};
    int missing = 0;
    for (int p = 0; p < places; ++p) {
        if (p == tilePlace) continue;
        const int s = shapes[p];
        if (!IsValidShape(s)) return 0;
        if (rest[s] > 0) {
            rest[s] -= 1;
            present[p] = true;
        } else {
            ++missing;
        }
    }
    int jc1 = w.jc1, jc2 = w.jc2;
    int used1 = 0, used2 = 0;
    if (missing > 0) {
        if (missing > maxFill || SumJokers(jc1, jc2) < missing) return 0;
        int save1, save2;
        TakeJokers(&save1, &save2, &jc1, &jc2, missing);
        used1 = save1 - jc1;
        used2 = save2 - jc2;
    }
    if (!IsWinningShape(rest, jc1, jc2, w.jokerId, w.jokerId2, 0, w.flags, w.huRules, w.record,
                        w.mode)) {
        return 0;
    }
    if (w.record != nullptr) {
        int entries[4] = {};
        for (int p = 0; p < places; ++p) {
            if (p == tilePlace) {
                const int own = JokerShapeOf(w.tile, w.flags);
                entries[p] = tileAsJoker ? -own : shapes[p];
            } else if (present[p]) {
                entries[p] = shapes[p];
            } else {
                entries[p] = -TakeOneJoker(&used1, &used2, w.jokers.shape1, w.jokers.shape2);
            }
        }
        AddHuUnit(w.record, kind, entries[0], entries[1], entries[2], entries[3]);
        w.record->waitBits |= waitBit;
    }
    return 1;
}

// The shape the tile is read as when it is not a joker.
int ReadShape(const WaitContext& w) {
    int s = GetTileShape(w.tile, w.flags);
    if ((w.flags & OPT_JOKERS) && (w.flags & OPT_SUBSTITUTE) &&
        s == GetJokerStandInShape(w.jokers.shape1, w.jokers.shape2, w.flags)) {
        s = w.jokers.shape1;
    }
    return s;
}

bool TileIsJoker(const WaitContext& w) {
    return (w.flags & OPT_JOKERS) && IsJokerTile(w.tile, w.jokerId, w.jokerId2, w.flags);
}

bool IsNumbered(const WaitContext& w, int s) {
    return IsValidShape(s) && s < 30 && s % 10 != 0 &&
           !IsHonourShape(s, w.jokerId, w.jokerId2, w.flags) &&
           !IsFlowerShape(s, w.jokerId, w.jokerId2, w.flags);
}

// Whether the caller may read the tile as its own shape (not a joker, or a joker with plain use).
bool ReadsAsOwnShape(const WaitContext& w) {
    return !TileIsJoker(w) || (w.flags & OPT_JOKER_PLAIN);
}

// Whether a joker tile may also be read as any tile.
bool ReadsAsAnyTile(const WaitContext& w) {
    return TileIsJoker(w) && (w.mode & 0x2);
}

int SingleFill(const WaitContext& w) {
    if (!(w.flags & OPT_JOKERS)) return 0;
    if ((w.flags & 0x1000000) && !(w.mode & 0x2)) return 0;
    if ((w.mode & 0x4) && (w.flags & 0x4000)) return 0;
    return 1;
}

int SingleWaitReading(const WaitContext& w) {
    if (ReadsAsOwnShape(w)) {
        const int s = ReadShape(w);
        const int shapes[2] = {s, s};
        if (IsValidShape(s) &&
            TryUnit(w, UNIT_PAIR, shapes, 2, 1, SingleFill(w), false, WAIT_SINGLE)) {
            return 1;
        }
    }
    if (!ReadsAsAnyTile(w)) return 0;
    bool holdsOther = false;
    for (int s = 1; s < kShapeSlots; ++s) {
        if (w.rest[s] <= 0) continue;
        holdsOther = true;
        const int shapes[2] = {s, s};
        if (TryUnit(w, UNIT_PAIR, shapes, 2, 1, 0, true, WAIT_SINGLE)) return 1;
    }
    if (!holdsOther && SumJokers(w.jc1, w.jc2) == 1) {
        const int own = JokerShapeOf(w.tile, w.flags);
        const int shapes[2] = {own, own};
        // The held place is the one joker: nothing of its shape is in the rest, so it is filled.
        if (TryUnit(w, UNIT_PAIR, shapes, 2, 1, 1, true, WAIT_SINGLE)) return 1;
    }
    return 0;
}

int TripletWaitReading(const WaitContext& w) {
    if (ReadsAsOwnShape(w)) {
        const int s = ReadShape(w);
        int fill = 0;
        if (w.flags & OPT_JOKERS) fill = (!(w.flags & 0x2000000) || (w.mode & 0x2)) ? 2 : 1;
        const int shapes[3] = {s, s, s};
        if (IsValidShape(s) && TryUnit(w, UNIT_TRIPLET, shapes, 3, 2, fill, false, WAIT_TRIPLET)) {
            return 1;
        }
    }
    if (!ReadsAsAnyTile(w)) return 0;
    for (int s = 1; s < kShapeSlots; ++s) {
        if (w.rest[s] < 2) continue;
        const int shapes[3] = {s, s, s};
        if (TryUnit(w, UNIT_TRIPLET, shapes, 3, 2, 0, true, WAIT_TRIPLET)) return 1;
    }
    if (SumJokers(w.jc1, w.jc2) >= 1) {
        for (int s = 1; s < kShapeSlots; ++s) {
            if (w.rest[s] != 1) continue;
            const int shapes[3] = {s, s, s};
            if (TryUnit(w, UNIT_TRIPLET, shapes, 3, 2, 1, true, WAIT_TRIPLET)) return 1;
        }
    }
    return 0;
}

int ClosedWaitReading(const WaitContext& w) {
    if (ReadsAsOwnShape(w)) {
        const int s = ReadShape(w);
        const int v = s % 10;
        if (IsNumbered(w, s) && v >= 2 && v <= 8) {
            int fill = 0;
            if (w.flags & OPT_JOKERS) fill = (!(w.flags & 0x4000000) || (w.mode & 0x2)) ? 1 : 0;
            const int shapes[3] = {s - 1, s, s + 1};
            if (TryUnit(w, UNIT_RUN, shapes, 3, 1, fill, false, WAIT_CLOSED)) return 1;
        }
    }
    if (!ReadsAsAnyTile(w)) return 0;
    for (int base = 0; base < 30; base += 10) {
        for (int v = 1; v <= 7; ++v) {
            const int s = base + v;
            if (w.rest[s] <= 0 || w.rest[s + 2] <= 0) continue;
            const int shapes[3] = {s, s + 1, s + 2};
            if (TryUnit(w, UNIT_RUN, shapes, 3, 1, 0, true, WAIT_CLOSED)) return 1;
        }
    }
    return 0;
}

int EdgeWaitReading(const WaitContext& w) {
    if (ReadsAsOwnShape(w)) {
        const int s = ReadShape(w);
        if (IsNumbered(w, s)) {
            const int v = s % 10;
            bool low = v == 3, high = v == 7;
            if ((w.flags & OPT_JOKERS) && !(w.flags & OPT_SUBSTITUTE)) {
                for (const int js : {w.jokers.shape1, w.jokers.shape2}) {
                    if (!IsValidShape(js) || js / 10 != s / 10) continue;
                    if (js == s - 3) low = true;
                    if (js == s + 3) high = true;
                }
            }
            if (low && v >= 3) {
                const int shapes[3] = {s - 2, s - 1, s};
                if (TryUnit(w, UNIT_RUN, shapes, 3, 2, 0, false, WAIT_EDGE)) return 1;
            }
            if (high && v <= 7) {
                const int shapes[3] = {s, s + 1, s + 2};
                if (TryUnit(w, UNIT_RUN, shapes, 3, 0, 0, false, WAIT_EDGE)) return 1;
            }
        }
    }
    if (!ReadsAsAnyTile(w)) return 0;
    for (int base = 0; base < 30; base += 10) {
        if (w.rest[base + 1] > 0 && w.rest[base + 2] > 0) {
            const int shapes[3] = {base + 1, base + 2, base + 3};
            if (TryUnit(w, UNIT_RUN, shapes, 3, 2, 0, true, WAIT_EDGE)) return 1;
        }
        if (w.rest[base + 8] > 0 && w.rest[base + 9] > 0) {
            const int shapes[3] = {base + 7, base + 8, base + 9};
            if (TryUnit(w, UNIT_RUN, shapes, 3, 0, 0, true, WAIT_EDGE)) return 1;
        }
    }
    return 0;
}

int OpenWaitReading(const WaitContext& w) {
    const int fill = (w.flags & OPT_JOKERS) ? 1 : 0;
    if (ReadsAsOwnShape(w)) {
        const int s = ReadShape(w);
        if (IsNumbered(w, s)) {
            const int v = s % 10;
            if (v > 3) {
                const int shapes[3] = {s - 2, s - 1, s};
                if (TryUnit(w, UNIT_RUN, shapes, 3, 2, fill, false, WAIT_OPEN)) return 1;
            }
            if (v < 7) {
                const int shapes[3] = {s, s + 1, s + 2};
                if (TryUnit(w, UNIT_RUN, shapes, 3, 0, fill, false, WAIT_OPEN)) return 1;
            }
        } else if (IsValidShape(s) && (w.flags & OPT_HONOUR_RUNS) &&
                   IsHonourShape(s, w.jokerId, w.jokerId2, w.flags) && s >= 31 && s <= 37) {
            const int first = s <= 34 ? 31 : 35, last = s <= 34 ? 34 : 37;
            for (int a = first; a <= last; ++a) {
                for (int b = a + 1; b <= last; ++b) {
                    if (a == s || b == s) continue;
                    int shapes[3] = {s, a, b};
                    // keep the run's shapes in rising order with the tile in its place
                    int place = 0;
                    if (s > a) {
                        shapes[0] = a;
                        shapes[1] = s;
                        place = 1;
                        if (s > b) {
                            shapes[1] = b;
                            shapes[2] = s;
                            place = 2;
                        }
                    }
                    if (TryUnit(w, UNIT_RUN, shapes, 3, place, fill, false, WAIT_OPEN)) return 1;
                }
            }
        }
    }
    if (!ReadsAsAnyTile(w)) return 0;
    for (int base = 0; base < 30; base += 10) {
        for (int v = 2; v <= 7; ++v) {
            const int s = base + v;
            if (w.rest[s] <= 0 || w.rest[s + 1] <= 0) continue;
            const int shapes[3] = {s - 1, s, s + 1};
            if (TryUnit(w, UNIT_RUN, shapes, 3, 0, 0, true, WAIT_OPEN)) return 1;
        }
    }
    if (w.flags & OPT_HONOUR_RUNS) {
        static const int kGroups[2][2] = {{31, 34}, {35, 37}};
        for (const auto& g : kGroups) {
            for (int a = g[0]; a <= g[1]; ++a) {
                for (int b = a + 1; b <= g[1]; ++b) {
                    if (w.rest[a] <= 0 || w.rest[b] <= 0) continue;
                    const int shapes[3] = {a, b, 0};
                    int third = 0;
                    for (int c = g[0]; c <= g[1] && third == 0; ++c) {
                        if (c != a && c != b) third = c;
                    }
                    const int run[3] = {shapes[0], shapes[1], third};
                    if (TryUnit(w, UNIT_RUN, run, 3, 2, 0, true, WAIT_OPEN)) return 1;
                }
            }
        }
    }
    return 0;
}

using WaitReading = int (*)(const WaitContext&);

int RunWaitChecker(WaitReading reading, const int* counts, int tile, int jokerId, int jokerId2,
                   std::uint32_t flags, std::uint32_t huRules, HuRecord* record, int mode) {
    if (!IsHuWithTile(counts, tile, jokerId, jokerId2, flags, huRules, record, mode)) return 0;
    WaitContext w;
    InitWait(w, counts, tile, jokerId, jokerId2, flags, huRules, record, mode);
    return reading(w) ? kHu : 0;
}

int RunSpecialHu(std::uint32_t bit, const int* counts, int tile, int jokerId, int jokerId2,
                 std::uint32_t flags, std::uint32_t huRules, HuRecord* record, int mode) {
    if (!IsHuWithTile(counts, tile, jokerId, jokerId2, flags, huRules, record,
                      mode | static_cast<int>(bit))) {
        return 0;
    }
    if (record != nullptr) record->kindBits |= bit;
    return kHu;
}

}  // namespace

void ClearHuRecord(HuRecord* record) {
    // The record is ints only: all bytes zero is the empty record.
    if (record != nullptr) g_fillBlock(record, 0, sizeof *record);
}

// ---- Joker piles and record writers -----------------------------------------------------------

int SumJokers(int a, int b) {
    return a >= 0 && b >= 0 ? a + b : 0;
}

int TakeJokers(int* save1, int* save2, int* count1, int* count2, int n) {
    *save1 = *count1;
    *save2 = *count2;
    int taken = 0;
    while (taken < n) {
        const bool has1 = *count1 > 0, has2 = *count2 > 0;
        if (!has1 && !has2) break;
        if (has1 && (!has2 || *count1 <= *count2)) {
            *count1 -= 1;
        } else {
            *count2 -= 1;
        }
        ++taken;
    }
    return taken;
}

void RestoreJokers(int save1, int save2, int* count1, int* count2) {
    *count1 = save1;
    *count2 = save2;
}

int TakeOneJoker(int* used1, int* used2, int jokerShape1, int jokerShape2) {
    const bool has1 = *used1 > 0, has2 = *used2 > 0;
    if (has1 && (!has2 || *used1 <= *used2)) {
        *used1 -= 1;
        return jokerShape1;
    }
    if (has2) {
        *used2 -= 1;
        return jokerShape2;
    }
    return 0;
}

void AddHuUnit(HuRecord* record, int kind, int entry1, int entry2, int entry3, int entry4) {
    if (record == nullptr) return;
    // The record holds eight units; a real hand never needs more, and a larger one is not written
    // past the end.
    if (record->unitCount < 0 || record->unitCount >= kMaxHuUnits) return;
    HuUnit& unit = record->units[record->unitCount++];
    unit.kind = kind;
    unit.entries[0] = entry1;
    unit.entries[1] = entry2;
    unit.entries[2] = entry3;
    unit.entries[3] = entry4;
    unit.extra[0] = 0;
    unit.extra[1] = 0;
}

void RecordHuUnit(HuRecord* record, int kind, int s, int used1, int used2, int jokerShape1,
                  int jokerShape2, int jokerPlace, int pattern) {
    if (record == nullptr) return;
    const int jokers = used1 + used2;
    auto joker = [&] { return -TakeOneJoker(&used1, &used2, jokerShape1, jokerShape2); };
    int e[4] = {};
    switch (kind) {
        case UNIT_QUAD:
            e[0] = s;
            e[1] = s;
            e[2] = s;
            e[3] = jokers > 0 ? joker() : s;
            break;
        case UNIT_TRIPLET:
            e[0] = s;
            e[1] = jokers >= 2 ? joker() : s;
            e[2] = jokers >= 1 ? joker() : s;
            break;
        case UNIT_PAIR:
            e[0] = jokers >= 2 ? joker() : s;
            e[1] = jokers >= 1 ? joker() : s;
            break;
        case UNIT_RUN:
            if (jokers == 0) {
                e[0] = s;
                e[1] = pattern == 1 ? s + 2 : s + 1;
                e[2] = pattern == 0 ? s + 2 : s + 3;
            } else if (jokerPlace == 0) {
                e[0] = joker();
                e[1] = s;
                e[2] = s + 1;
            } else if ((jokerPlace == 2 && pattern == 1) || (jokerPlace == 1 && pattern == 2)) {
                e[0] = s;
                e[1] = joker();
                e[2] = s + 3;
            } else if (jokerPlace == 1) {
                e[0] = s;
                e[1] = joker();
                e[2] = s + 2;
            } else {
                e[0] = s;
                e[1] = s + 1;
                e[2] = joker();
            }
            break;
        default:
            break;
    }
    AddHuUnit(record, kind, e[0], e[1], e[2], e[3]);
}

void RecordJokerUnit(HuRecord* record, int kind, int used1, int used2, int jokerShape1,
                     int jokerShape2) {
    if (record == nullptr) return;
    int e[4] = {};
    const int places = kind == UNIT_TRIPLET ? 3 : 2;
    for (int p = 0; p < places; ++p)
        e[p] = -TakeOneJoker(&used1, &used2, jokerShape1, jokerShape2);
    AddHuUnit(record, kind, e[0], e[1], e[2], e[3]);
}

// ---- Record readers ---------------------------------------------------------------------------

int CountQuadUnits(const HuRecord* record) {
    int n = 0;
    const int units = record->unitCount < kMaxHuUnits ? record->unitCount : kMaxHuUnits;
    for (int i = 0; i < units; ++i)
        n += record->units[i].kind == UNIT_QUAD;
    return n;
}

int CountJokerSlots(const HuRecord* record) {
    int n = 0;
    const int units = record->unitCount < kMaxHuUnits ? record->unitCount : kMaxHuUnits;
    for (int i = 0; i < units; ++i) {
        for (int e : record->units[i].entries)
            n += e < 0;
    }
    return n;
}

int CheckJokerUnits(const HuRecord* record, int jokerId, int jokerId2, std::uint32_t flags) {
    int withJoker = 0;
    const int units = record->unitCount < kMaxHuUnits ? record->unitCount : kMaxHuUnits;
    for (int i = 0; i < units; ++i) {
        const HuUnit& u = record->units[i];
        bool hasJoker = false;
        int shapes[4] = {};
        int n = 0;
        for (int e : u.entries) {
            if (e == 0) continue;
            if (e < 0) hasJoker = true;
            shapes[n++] = e < 0 ? -e : e;
        }
        if (!hasJoker) continue;
        ++withJoker;
        bool valid = true;
        if (u.kind == UNIT_RUN) {
            int counts[kShapeSlots] = {};
            for (int k = 0; k < n; ++k) {
                if (!IsValidShape(shapes[k])) return 0;
                counts[shapes[k]] += 1;
            }
            valid = n == 3 && IsRunWithTile(counts, shapes[0], jokerId, jokerId2, flags);
        } else {
            const int need = u.kind == UNIT_PAIR ? 2 : u.kind == UNIT_TRIPLET ? 3 : 4;
            valid = n == need;
            for (int k = 1; k < n; ++k)
                valid = valid && shapes[k] == shapes[0];
        }
        if (!valid) return 0;
    }
    return withJoker;
}

void MergeHuRecord(HuRecord* dst, const HuRecord* src) {
    dst->kindBits |= src->kindBits;
    dst->waitBits |= src->waitBits;
    dst->flags2 |= src->flags2;
    dst->flags3 |= src->flags3;
    for (int i = 0; i < 32; ++i) {
        dst->fan[i] += src->fan[i];
        dst->fan2[i] += src->fan2[i];
    }
}

int CountFlowerShapes(const int* counts, int jokerId, int jokerId2, std::uint32_t flags) {
    Held h;
    Summarize(counts, h);
    return CountFlowers(h, jokerId, jokerId2, flags);
}

// ---- The search ---------------------------------------------------------------------------------

namespace {

// A hand cannot hold more tiles than the whole set has (136 tiles and 16 flowers), nor fewer
// than none of a shape: counts beyond these are no hand. The search takes at least one tile or
// joker at each level, so refusing them bounds its depth (a count of 100,000 overflowed the
// stack). Checked only where the search is about to run, which few hands reach.
constexpr int kMaxSetTiles = 152;

bool SearchableCounts(const int* c, int jc1, int jc2) {
    int total = 0;
    for (int s = 1; s < kShapeSlots; ++s) {
        if (c[s] < 0 || c[s] > kMaxSetTiles) return false;
        total += c[s];
    }
    return total <= kMaxSetTiles && jc1 <= kMaxSetTiles && jc2 <= kMaxSetTiles;
}

int Decompose(int* c, int jc1, int jc2, int js1, int js2, int tileShape, std::uint32_t flags,
              std::uint32_t huRules, HuRecord* record, int pairFound) {
    int s = 1;
    while (s < kShapeSlots && c[s] <= 0)
        ++s;
    const int jokers = SumJokers(jc1, jc2);
    int save1 = 0, save2 = 0;
    auto recurse = [&](int j1, int j2, int pair) {
        return Decompose(c, j1, j2, js1, js2, tileShape, flags, huRules, record, pair);
    };
    if (s == kShapeSlots) {
        if (jokers == 0) return kHu;
        if (jokers >= 3) {
            int a = jc1, b = jc2;
            TakeJokers(&save1, &save2, &a, &b, 3);
            if (recurse(a, b, pairFound)) {
                RecordJokerUnit(record, UNIT_TRIPLET, save1 - a, save2 - b, js1, js2);
                return kHu;
            }
        }
        if (!pairFound && jokers >= 2) {
            int a = jc1, b = jc2;
            TakeJokers(&save1, &save2, &a, &b, 2);
            if (recurse(a, b, 1)) {
                RecordJokerUnit(record, UNIT_PAIR, save1 - a, save2 - b, js1, js2);
                return kHu;
            }
        }
        return 0;
    }

    const int n = c[s];
    // Takes k tiles of shape t (and j jokers), recurses, puts everything back; records on success.
    auto attempt = [&](int kind, int k, int j, int pair) {
        int a = jc1, b = jc2;
        if (j > 0) TakeJokers(&save1, &save2, &a, &b, j);
        const int used1 = j > 0 ? save1 - a : 0, used2 = j > 0 ? save2 - b : 0;
        c[s] -= k;
        const int ok = recurse(a, b, pair);
        c[s] += k;
        if (ok) RecordHuUnit(record, kind, s, used1, used2, js1, js2, -1, 0);
        return ok;
    };
    if (n == 4 && attempt(UNIT_QUAD, 4, 0, pairFound)) return kHu;
    if (n >= 3 && attempt(UNIT_TRIPLET, 3, 0, pairFound)) return kHu;
    if (n >= 2 && jokers >= 1 && attempt(UNIT_TRIPLET, 2, 1, pairFound)) return kHu;
    if (n >= 1 && jokers >= 2 && attempt(UNIT_TRIPLET, 1, 2, pairFound)) return kHu;
    if (!pairFound) {
        if (n >= 2 && attempt(UNIT_PAIR, 2, 0, 1)) return kHu;
        if (n >= 1 && jokers >= 1 && attempt(UNIT_PAIR, 1, 1, 1)) return kHu;
    }

    // A run of shapes a, b, c (0 = a joker place) that starts at s; recorded with its pattern.
    auto run = [&](int second, int third, int jokerPlace, int pattern) {
        const int j = (second == 0) + (third == 0);
        if (j > jokers) return 0;
        if (second != 0 && c[second] <= 0) return 0;
        if (third != 0 && c[third] <= 0) return 0;
        int a = jc1, b = jc2;
        if (j > 0) TakeJokers(&save1, &save2, &a, &b, j);
        const int used1 = j > 0 ? save1 - a : 0, used2 = j > 0 ? save2 - b : 0;
        c[s] -= 1;
        if (second != 0) c[second] -= 1;
        if (third != 0) c[third] -= 1;
        const int ok = recurse(a, b, pairFound);
        c[s] += 1;
        if (second != 0) c[second] += 1;
        if (third != 0) c[third] += 1;
        if (ok) RecordHuUnit(record, UNIT_RUN, s, used1, used2, js1, js2, jokerPlace, pattern);
        return ok;
    };

    if (s >= 30) {
        if (!(flags & OPT_HONOUR_RUNS)) return 0;
        // Runs of three different winds or of the three dragons, then two of them and a joker.
        if (s == 31 && (run(32, 33, -1, 0) || run(32, 34, -1, 2) || run(33, 34, -1, 1))) {
            return kHu;
        }
        if (s == 32 && run(33, 34, -1, 0)) return kHu;
        if (s == 35 && run(36, 37, -1, 0)) return kHu;
        if (jokers >= 1) {
            if (s == 31 && (run(32, 0, 2, 0) || run(33, 0, 1, 0) || run(34, 0, 1, 2))) return kHu;
            if (s == 32 && (run(33, 0, 2, 0) || run(34, 0, 1, 0))) return kHu;
            if (s == 33 && run(34, 0, 2, 0)) return kHu;
            if (s == 35 && (run(36, 0, 2, 0) || run(37, 0, 1, 0))) return kHu;
            if (s == 36 && run(37, 0, 2, 0)) return kHu;
        }
        return 0;
    }
    const int v = s % 10;
    if (v != 8 && v != 9 && c[s + 1] > 0 && c[s + 2] > 0 && run(s + 1, s + 2, -1, 0)) return kHu;
    if (v != 9 && jokers >= 1 && c[s + 1] > 0) {
        // The joker stands below the pair when the pair is 8-9, else above it.
        if (v == 8 ? run(s + 1, 0, 0, 0) : run(s + 1, 0, 2, 0)) return kHu;
    }
    if (v != 8 && v != 9 && jokers >= 1 && c[s + 2] > 0 && run(0, s + 2, 1, 0)) return kHu;
    return 0;
}

}  // namespace

int DecomposeHand(int* c, int jc1, int jc2, int js1, int js2, int tileShape, std::uint32_t flags,
                  std::uint32_t huRules, HuRecord* record, int pairFound) {
    if (!SearchableCounts(c, jc1, jc2)) return 0;
    return Decompose(c, jc1, jc2, js1, js2, tileShape, flags, huRules, record, pairFound);
}

int IsWinningShape(const int* counts, int jc1, int jc2, int jokerId, int jokerId2, int tileShape,
                   std::uint32_t flags, std::uint32_t huRules, HuRecord* record, int mode) {
    if (PlainCase(jc1, jc2, flags, mode) && PlainWinningShape(counts, 0, huRules, record) == 0) {
        return 0;
    }
    Held h;
    Summarize(counts, h);
    if (CountFlowers(h, jokerId, jokerId2, flags) > 0) return 0;
    ClearHuRecord(record);
    JokerInfo j = {jokerId, jokerId2, 0, 0};
    GetJokerShapes(jokerId, jokerId2, flags, &j.shape1, &j.shape2);
    const std::uint32_t special = static_cast<std::uint32_t>(mode) & kSpecialHandBits;
    if (special != 0) {
        int ok;
        if (special & HU_SEVEN_PAIRS) {
            ok = CheckSevenPairs(h, jc1, jc2, j, flags, huRules, record);
        } else if (special & HU_KNITTED) {
            ok = TwiceWithStandIn(CheckKnitted, h, jc1, jc2, j, flags, huRules, record);
        } else if (special & HU_SEVEN_HONOURS) {
            ok = TwiceWithStandIn(CheckSevenHonours, h, jc1, jc2, j, flags, huRules, record);
        } else if (special & HU_ALL_HONOURS) {
            ok = TwiceWithStandIn(CheckAllHonours, h, jc1, jc2, j, flags, huRules, record);
        } else {
            ok = CheckAll258(h, jc1, jc2, j, flags, huRules, record);
        }
        return ok ? kHu : 0;
    }
    if (CheckSevenPairs(h, jc1, jc2, j, flags, huRules, record) ||
        TwiceWithStandIn(CheckKnitted, h, jc1, jc2, j, flags, huRules, record) ||
        TwiceWithStandIn(CheckSevenHonours, h, jc1, jc2, j, flags, huRules, record) ||
        TwiceWithStandIn(CheckAllHonours, h, jc1, jc2, j, flags, huRules, record) ||
        CheckAll258(h, jc1, jc2, j, flags, huRules, record)) {
        return kHu;
    }
    // Without jokers and honour runs most hands are refused by a quick split of each suit; the
    // search then only runs for hands that do split, and finds the same decomposition as always.
    if (SumJokers(jc1, jc2) == 0 && !(flags & OPT_HONOUR_RUNS) && QuickDecomposes(counts) == 0) {
        return 0;
    }
    // Counts no hand can hold win nothing (and would drive the search arbitrarily deep).
    if (!SearchableCounts(counts, jc1, jc2)) return 0;
    int work[kShapeSlots];
    CopyCounts(work, counts);
    return Decompose(work, jc1, jc2, j.shape1, j.shape2, tileShape, flags, huRules, record, 0);
}

// ---- Entry points -------------------------------------------------------------------------------

int IsHuJokersPlain(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                    std::uint32_t huRules, HuRecord* record, int mode) {
    int work[kShapeSlots];
    CopyCounts(work, counts);
    int tileShape = 0, jc2 = 0;
    PrepareHuCounts(work, tile, jokerId, jokerId2, &tileShape, flags, 1, &jc2);
    return IsWinningShape(work, 0, 0, jokerId, jokerId2, tileShape, flags, huRules, record, mode);
}

int IsHuJokersWild(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                   std::uint32_t huRules, HuRecord* record, int mode) {
    int work[kShapeSlots];
    CopyCounts(work, counts);
    int tileShape = 0, jc2 = 0;
    const int jc1 = PrepareHuCounts(work, tile, jokerId, jokerId2, &tileShape, flags, 0, &jc2);
    return IsWinningShape(work, jc1, jc2, jokerId, jokerId2, tileShape, flags, huRules, record,
                          mode);
}

int IsHuWithTile(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                 std::uint32_t huRules, HuRecord* record, int mode) {
    if ((flags & 0x200) && (mode & 0x1)) return 0;
    if ((flags & 0x400) && (mode & 0x4)) return 0;
    if (!(flags & OPT_JOKERS)) {
        // Most plain hands win nothing: they are answered without a copy of the counts.
        if (PlainCase(0, 0, flags, mode) &&
            PlainWinningShape(counts, HuTileShape(tile, flags), huRules, record) == 0) {
            return 0;
        }
        int work[kShapeSlots];
        CopyCounts(work, counts);
        int tileShape = 0, jc2 = 0;
        PrepareHuCounts(work, tile, -1, -1, &tileShape, flags, 0, &jc2);
        return IsWinningShape(work, 0, 0, -1, -1, tileShape, flags, huRules, record, mode);
    }
    const bool plainUse = flags & OPT_JOKER_PLAIN;
    const bool special = mode & 0x5;
    if (!IsJokerTile(tile, jokerId, jokerId2, flags)) {
        int count2 = 0;
        const int count1 = GetJokerCounts(counts, jokerId, jokerId2, flags, &count2);
        if (plainUse && count1 + count2 > 0 &&
            IsHuJokersPlain(counts, tile, jokerId, jokerId2, flags, huRules, record, mode)) {
            return kHu;
        }
        return IsHuJokersWild(counts, tile, jokerId, jokerId2, flags, huRules, record, mode);
    }
    if (plainUse) {
        if (IsHuJokersPlain(counts, tile, jokerId, jokerId2, flags, huRules, record, mode)) {
            return kHu;
        }
        if (special) return 0;
        return IsHuJokersWild(counts, tile, jokerId, jokerId2, flags, huRules, record, mode);
    }
    if (special) return 0;
    return IsHuJokersWild(counts, tile, jokerId, jokerId2, flags, huRules, record, mode);
}

int CheckSingleWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                    std::uint32_t huRules, HuRecord* record, int mode) {
    return RunWaitChecker(SingleWaitReading, counts, tile, jokerId, jokerId2, flags, huRules,
                          record, mode);
}

int CheckTripletWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                     std::uint32_t huRules, HuRecord* record, int mode) {
    return RunWaitChecker(TripletWaitReading, counts, tile, jokerId, jokerId2, flags, huRules,
                          record, mode);
}

int CheckClosedWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                    std::uint32_t huRules, HuRecord* record, int mode) {
    return RunWaitChecker(ClosedWaitReading, counts, tile, jokerId, jokerId2, flags, huRules,
                          record, mode);
}

int CheckEdgeWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                  std::uint32_t huRules, HuRecord* record, int mode) {
    return RunWaitChecker(EdgeWaitReading, counts, tile, jokerId, jokerId2, flags, huRules, record,
                          mode);
}

int CheckOpenWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                  std::uint32_t huRules, HuRecord* record, int mode) {
    return RunWaitChecker(OpenWaitReading, counts, tile, jokerId, jokerId2, flags, huRules, record,
                          mode);
}

int CheckJokerPairWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                       std::uint32_t huRules, HuRecord* record, int mode) {
    // The cheap conditions first; the answer is the same as testing them after the single wait.
    if (!(flags & OPT_JOKERS) || (mode & 0x5)) return 0;
    if (!CheckSingleWait(counts, tile, jokerId, jokerId2, flags, huRules, record, mode)) return 0;
    WaitContext w;
    InitWait(w, counts, tile, jokerId, jokerId2, flags, huRules, record, mode);
    if (SumJokers(w.jc1, w.jc2) < 1) return 0;
    const int s = ReadShape(w);
    const int shapes[2] = {s, s};
    // The held place is a joker (held tiles of the shape stay in the rest).
    int rest[kShapeSlots];
    CopyCounts(rest, w.rest);
    int jc1 = w.jc1, jc2 = w.jc2, save1, save2;
    TakeJokers(&save1, &save2, &jc1, &jc2, 1);
    if (!IsWinningShape(rest, jc1, jc2, jokerId, jokerId2, 0, flags, huRules, record, w.mode)) {
        return 0;
    }
    if (record != nullptr) {
        int used1 = save1 - jc1, used2 = save2 - jc2;
        AddHuUnit(record, UNIT_PAIR, shapes[0],
                  -TakeOneJoker(&used1, &used2, w.jokers.shape1, w.jokers.shape2), 0, 0);
        record->waitBits |= WAIT_JOKER_PAIR;
    }
    return kHu;
}

int CheckSevenPairsHu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                      std::uint32_t huRules, HuRecord* record, int mode) {
    return RunSpecialHu(HU_SEVEN_PAIRS, counts, tile, jokerId, jokerId2, flags, huRules, record,
                        mode);
}

int CheckKnittedHu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                   std::uint32_t huRules, HuRecord* record, int mode) {
    return RunSpecialHu(HU_KNITTED, counts, tile, jokerId, jokerId2, flags, huRules, record, mode);
}

int CheckSevenHonoursHu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                        std::uint32_t huRules, HuRecord* record, int mode) {
    return RunSpecialHu(HU_SEVEN_HONOURS, counts, tile, jokerId, jokerId2, flags, huRules, record,
                        mode);
}

int CheckAllHonoursHu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                      std::uint32_t huRules, HuRecord* record, int mode, int extra) {
    if (extra != 0 && !(extra & 0x1)) return 0;
    return RunSpecialHu(HU_ALL_HONOURS, counts, tile, jokerId, jokerId2, flags, huRules, record,
                        mode);
}

int CheckAll258Hu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                  std::uint32_t huRules, HuRecord* record, int mode, int extra) {
    if (extra != 0 && !(extra & 0x2)) return 0;
    return RunSpecialHu(HU_ALL_258, counts, tile, jokerId, jokerId2, flags, huRules, record, mode);
}

int CanHu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
          std::uint32_t huRules, HuRecord* record, int mode, int extra) {
    // Every checker below first needs the hand to win with the tile (a special-hand checker
    // needs a narrower form of the same test), so a hand that does not win is refused at once
    // and leaves the record as the checkers would have.
    if (!IsHuWithTile(counts, tile, jokerId, jokerId2, flags, huRules, record, mode)) return 0;
    const auto args = [&](auto check) {
        return check(counts, tile, jokerId, jokerId2, flags, huRules, record, mode);
    };
    if (args(CheckJokerPairWait) || args(CheckSingleWait) || args(CheckTripletWait) ||
        args(CheckClosedWait) || args(CheckEdgeWait) || args(CheckOpenWait) ||
        args(CheckSevenPairsHu) || args(CheckKnittedHu) || args(CheckSevenHonoursHu)) {
        return kHu;
    }
    if (CheckAllHonoursHu(counts, tile, jokerId, jokerId2, flags, huRules, record, mode, extra)) {
        return kHu;
    }
    if (CheckAll258Hu(counts, tile, jokerId, jokerId2, flags, huRules, record, mode, extra)) {
        return kHu;
    }
    return 0;
}

std::uint64_t GetWaitingShapes(const int* counts, int jokerId, int jokerId2, std::uint32_t flags,
                               std::uint32_t huRules, int mode, int extra) {
    // One tile per shape, found again only when the callbacks, the option word or the jokers
    // change. Without jokers a flower tile can never complete a hand (a hand holding a flower
    // never wins), so flower shapes are not tried.
    struct Cache {
        bool valid = false;
        TileCallbacks callbacks = {};
        std::uint32_t flags = 0;
        int jokerId = -1, jokerId2 = -1;
        int n = 0;
        int shapes[kShapeSlots] = {};
        int tiles[kShapeSlots] = {};
    };
    thread_local Cache cache;
    const TileCallbacks& now = GetTileCallbacks();
    if (!cache.valid || std::memcmp(&now, &cache.callbacks, sizeof now) != 0 ||
        cache.flags != flags || cache.jokerId != jokerId || cache.jokerId2 != jokerId2) {
        int first[kShapeSlots];
        for (int s = 0; s < kShapeSlots; ++s)
            first[s] = -1;
        for (int id = 167; id >= 0; --id) {
            const int s = GetTileShape(id, flags);
            if (IsValidShape(s)) first[s] = id;
        }
        cache.n = 0;
        for (int s = 1; s < kShapeSlots; ++s) {
            if (first[s] < 0) continue;
            if (!(flags & OPT_JOKERS) && IsFlowerShape(s, jokerId, jokerId2, flags)) continue;
            cache.shapes[cache.n] = s;
            cache.tiles[cache.n++] = first[s];
        }
        cache.callbacks = now;
        cache.flags = flags;
        cache.jokerId = jokerId;
        cache.jokerId2 = jokerId2;
        cache.valid = true;
    }
    std::uint64_t waits = 0;
    // Without jokers the hand's groups are analysed once, and a shape is tried in full only
    // when the hand with its tile may win.
    HandBits bits;
    if (!(flags & OPT_JOKERS) && PlainCase(0, 0, flags, mode) &&
        std::memcmp(&now, &DefaultTileCallbacks(), sizeof now) == 0 &&
        ReadHandBits(counts, 0, bits) && (bits.held & kFlowerBits) == 0 && counts[10] == 0 &&
        counts[20] == 0) {
        const PlainGroups groups(counts);
        for (int i = 0; i < cache.n; ++i) {
            const int s = cache.shapes[i];
            const int had = counts[s];
            if (had < 4) {
                HandBits with = bits;
                with.AddOne(s, had);
                if (!SpecialWins(with, huRules) && !groups.MaySplitWith(s, had)) continue;
            }
            if (CanHu(counts, cache.tiles[i], jokerId, jokerId2, flags, huRules, nullptr, mode,
                      extra)) {
                waits |= std::uint64_t{1} << s;
            }
        }
        return waits;
    }
    for (int i = 0; i < cache.n; ++i) {
        if (CanHu(counts, cache.tiles[i], jokerId, jokerId2, flags, huRules, nullptr, mode,
                  extra)) {
            waits |= std::uint64_t{1} << cache.shapes[i];
        }
    }
    return waits;
}

}  // namespace rules
