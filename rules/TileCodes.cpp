#include "rules/TileCodes.h"

#include <cstring>

#include "rules/TableUtils.h"

namespace rules {

namespace {

// Starts with the defaults, so the tests work before anything is installed. The wrappers call
// these pointers without a null test, so an installed set must fill all six.
TileCallbacks g_callbacks = {DefaultTileSuit,      DefaultTileValue,    DefaultIsFlowerShape,
                             DefaultIsHonourShape, DefaultIsJokerShape, DefaultJokerStandInShape};

// The shape of a joker id as suit * 10 + value, or 0 when it has none.
int JokerShape(int jokerId, std::uint32_t flags) {
    if (jokerId < 0) return 0;
    return MakeShape(GetTileSuit(jokerId, flags), GetTileValue(jokerId, flags));
}

// Lets callers ask for a shape that may lie outside the array, such as the -10 that GetTileShape
// gives for no tile under the defaults.
int CountAt(const int* counts, int shape) {
    return IsValidShape(shape) ? counts[shape] : 0;
}

void CopyCounts(int* dst, const int* src) {
    std::memcpy(dst, src, sizeof(int) * kShapeSlots);
}

// A joker cannot be claimed by its own shape unless OPT_JOKER_PLAIN makes it an ordinary tile.
bool JokerBlocked(int tile, int jokerId, int jokerId2, std::uint32_t flags) {
    return (flags & OPT_JOKERS) && !(flags & OPT_JOKER_PLAIN) &&
           IsJokerTile(tile, jokerId, jokerId2, flags);
}

}  // namespace

// Each of the first three suits takes 36 ids, four copies of nine values: id 50 gives 50 / 36 =
// suit 1.
int DefaultTileSuit(int tile, std::uint32_t /*flags*/) {
    if (tile < 0) return -1;
    if (tile < 108) return tile / 36;
    if (tile < 136) return 3;
    if (tile < 152) return 4;
    return -1;
}

// Id 50 gives 50 % 9 + 1 = 6, which with suit 1 makes shape 16; id 134 gives 26 % 7 + 1 = 6, shape
// 36; id 140 gives 5, shape 45.
int DefaultTileValue(int tile, std::uint32_t /*flags*/) {
    if (tile < 0) return 0;
    if (tile < 108) return tile % 9 + 1;
    if (tile < 136) return (tile - 108) % 7 + 1;
    if (tile < 152) return tile - 135;
    return 0;
}

int DefaultIsFlowerShape(int shape, int, int, std::uint32_t) {
    return shape / 10 > 3;
}

int DefaultIsHonourShape(int shape, int, int, std::uint32_t) {
    return IsWindShape(shape) != 0 || IsDragonShape(shape) != 0;
}

// A jokerId of -1 switches the test off even when jokerId2 is set. The joker's suit and value come
// from the installed callbacks, not directly from the default functions.
int DefaultIsJokerShape(int shape, int jokerId, int jokerId2, std::uint32_t flags) {
    if (shape < 1 || !(flags & OPT_JOKERS) || jokerId == -1) return 0;
    const int suit = shape / 10;
    const int value = shape % 10;
    if (jokerId >= 0 && suit == GetTileSuit(jokerId, flags) &&
        value == GetTileValue(jokerId, flags)) {
        return 1;
    }
    if (jokerId2 >= 0 && suit == GetTileSuit(jokerId2, flags) &&
        value == GetTileValue(jokerId2, flags)) {
        return 1;
    }
    return 0;
}

int DefaultJokerStandInShape(int, int, std::uint32_t) {
    return 37;
}

// A set separate from g_callbacks, so the defaults can still be fetched and reinstalled after a
// replacement.
const TileCallbacks& DefaultTileCallbacks() {
    static const TileCallbacks defaults = {DefaultTileSuit,      DefaultTileValue,
                                           DefaultIsFlowerShape, DefaultIsHonourShape,
                                           DefaultIsJokerShape,  DefaultJokerStandInShape};
    return defaults;
}

void InstallTileCallbacks(const TileCallbacks& callbacks) {
    g_callbacks = callbacks;
}
const TileCallbacks& GetTileCallbacks() {
    return g_callbacks;
}

int GetTileSuit(int tile, std::uint32_t flags) {
    return g_callbacks.getTileSuit(tile, flags);
}
int GetTileValue(int tile, std::uint32_t flags) {
    return g_callbacks.getTileValue(tile, flags);
}
int IsFlowerShape(int shape, int jokerId, int jokerId2, std::uint32_t flags) {
    return g_callbacks.isFlowerShape(shape, jokerId, jokerId2, flags);
}
int IsHonourShape(int shape, int jokerId, int jokerId2, std::uint32_t flags) {
    return g_callbacks.isHonourShape(shape, jokerId, jokerId2, flags);
}
int IsJokerShape(int shape, int jokerId, int jokerId2, std::uint32_t flags) {
    return g_callbacks.isJokerShape(shape, jokerId, jokerId2, flags);
}
int GetJokerStandInShape(int jokerShape1, int jokerShape2, std::uint32_t flags) {
    return g_callbacks.getJokerStandInShape(jokerShape1, jokerShape2, flags);
}

int IsWindShape(int shape) {
    return shape >= 31 && shape <= 34 ? shape : 0;
}
int IsDragonShape(int shape) {
    return shape >= 35 && shape <= 37 ? shape : 0;
}
// Values 2, 5 and 8 of the three number suits; honours such as 32 and 35 do not count.
int IsShape258(int shape) {
    switch (shape) {
        case 2:
        case 5:
        case 8:
        case 12:
        case 15:
        case 18:
        case 22:
        case 25:
        case 28:
            return 1;
        default:
            return 0;
    }
}

// Indexed by shape, ten entries to a suit, so the empty strings at 0, 10, 20, 30 and 38..40 must
// stay to keep the later names in place.
const char kTileNames[49][16] = {
    "", "一万", "二万", "三万", "四万", "五万", "六万", "七万", "八万", "九万",
    "", "一条", "二条", "三条", "四条", "五条", "六条", "七条", "八条", "九条",
    "", "一筒", "二筒", "三筒", "四筒", "五筒", "六筒", "七筒", "八筒", "九筒",
    "", "东风", "南风", "西风", "北风", "红中", "发财", "白板", "",     "",
    "", "春",   "夏",   "秋",   "冬",   "梅",   "兰",   "竹",   "菊"};

// Shares its index with kFanValues: a fan added to one table needs its value at the same place in
// the other. The entries after the first 19 are empty here and 0 there.
const char kFanNames[32][16] = {"平胡",       "大对子", "清一色", "混一色",     "一条龙",
                                "烂牌",       "一般高", "七星",   "七星一般高", "小七对",
                                "小七对夹龙", "字一色", "杠上花", "杠上炮",     "抢杠胡",
                                "三杠自摸",   "塘子胡", "庄",     "自摸"};

const int kFanValues[32] = {1, 1, 2, 1, 1, 1, 2, 2, 3, 2, 2, 3, 3, 3, 3, 1, 1, 1, 1};

const char* GetTileName(int shape) {
    if (shape < 0 || shape > 48) return "";
    return kTileNames[shape];
}

// Answers 0 when suit or value is missing, whereas GetTileShape does the plain sum and can go
// negative; its result needs IsValidShape before it indexes an array.
int MakeShape(int suit, int value) {
    return suit >= 0 && value >= 1 ? suit * 10 + value : 0;
}

int GetTileShape(int tile, std::uint32_t flags) {
    return GetTileSuit(tile, flags) * 10 + GetTileValue(tile, flags);
}

// Tries ids in rising order, so the lowest match wins: shape 12 gives id 37 under the defaults.
int FirstTileOfShape(int shape, std::uint32_t flags) {
    for (int id = 0; id < 168; ++id) {
        if (GetTileShape(id, flags) == shape) return id;
    }
    return -1;
}

int IsSameShape(int tileA, int tileB, std::uint32_t flags) {
    return GetTileShape(tileA, flags) == GetTileShape(tileB, flags);
}

// Copies tile ids, not positions, in hand order, and stops at max so that out is not overrun.
int CollectTilesByShape(const int* hand, int n, int shape, int* out, int max, std::uint32_t flags) {
    int copied = 0;
    for (int i = 0; i < n && copied < max; ++i) {
        if (hand[i] >= 0 && GetTileShape(hand[i], flags) == shape) out[copied++] = hand[i];
    }
    return copied;
}

int CollectTilesOfShape(const int* hand, int n, int tile, int* out, int max, std::uint32_t flags) {
    return CollectTilesByShape(hand, n, GetTileShape(tile, flags), out, max, flags);
}

// Adds to what counts already holds, so the caller must zero the array for a fresh count. Holes
// and tiles without a valid shape are left out of the returned number too.
int CountTileShapes(const int* hand, int n, int* counts, std::uint32_t flags) {
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        if (hand[i] < 0) continue;
        const int shape = GetTileShape(hand[i], flags);
        if (!IsValidShape(shape)) continue;
        counts[shape] += 1;
        ++counted;
    }
    return counted;
}

// Writes a shape only for a joker that is present; the caller must preset both outputs if it reads
// them regardless of the result.
int GetJokerShapes(int jokerId, int jokerId2, std::uint32_t flags, int* shape1, int* shape2) {
    int n = 0;
    if (jokerId >= 0) {
        *shape1 = JokerShape(jokerId, flags);
        ++n;
    }
    if (jokerId2 >= 0) {
        *shape2 = JokerShape(jokerId2, flags);
        ++n;
    }
    return n;
}

// The two counts travel differently: the first is returned, the second is added to *count2, which
// the caller must have set beforehand.
int GetJokerCounts(const int* counts, int jokerId, int jokerId2, std::uint32_t flags, int* count2) {
    if (!(flags & OPT_JOKERS) || jokerId == -1) return 0;
    if (jokerId2 >= 0) *count2 += CountAt(counts, JokerShape(jokerId2, flags));
    return jokerId >= 0 ? CountAt(counts, JokerShape(jokerId, flags)) : 0;
}

int GetStandInShape(int jokerId, int jokerId2, std::uint32_t flags) {
    return GetJokerStandInShape(JokerShape(jokerId, flags), JokerShape(jokerId2, flags), flags);
}

// Returns the shape itself as the true value, like IsWindShape.
int IsStandInShape(int shape, int jokerId, int jokerId2, std::uint32_t flags) {
    return shape == GetStandInShape(jokerId, jokerId2, flags) ? shape : 0;
}

int IsJokerTile(int tile, int jokerId, int jokerId2, std::uint32_t flags) {
    if (tile < 0) return 0;
    return IsJokerShape(GetTileShape(tile, flags), jokerId, jokerId2, flags);
}

int IsFlowerTile(int tile, int jokerId, int jokerId2, std::uint32_t flags) {
    return IsFlowerShape(GetTileShape(tile, flags), jokerId, jokerId2, flags);
}

int IsHonourTile(int tile, int jokerId, int jokerId2, std::uint32_t flags) {
    return IsHonourShape(GetTileShape(tile, flags), jokerId, jokerId2, flags);
}

int IsJokerStandInTile(int tile, int jokerId, int jokerId2, std::uint32_t flags) {
    return IsStandInShape(GetTileShape(tile, flags), jokerId, jokerId2, flags);
}

// Two in the hand are enough because the claimed tile is the third; CanGangCounts asks for three
// in the same way.
int CanPengCounts(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags) {
    if (JokerBlocked(tile, jokerId, jokerId2, flags)) return 0;
    return CountAt(counts, GetTileShape(tile, flags)) >= 2 ? CLAIM_PENG : 0;
}

int CanGangCounts(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags) {
    if (JokerBlocked(tile, jokerId, jokerId2, flags)) return 0;
    return CountAt(counts, GetTileShape(tile, flags)) >= 3 ? CLAIM_GANG : 0;
}

// Scans upwards, so with several quads the lowest shape is reported. Four jokers are passed over
// unless they are plain tiles.
int FindQuadShape(const int* counts, int jokerId, int jokerId2, std::uint32_t flags, int* shape) {
    for (int s = 1; s < kShapeSlots; ++s) {
        if (counts[s] != 4) continue;
        if ((flags & OPT_JOKERS) && !(flags & OPT_JOKER_PLAIN) &&
            IsJokerShape(s, jokerId, jokerId2, flags)) {
            continue;
        }
        *shape = s;
        return CLAIM_GANG;
    }
    *shape = 0;
    return 0;
}

int CanFlowerCounts(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags) {
    const int shape = GetTileShape(tile, flags);
    if (!IsValidShape(shape)) return 0;
    return IsFlowerShape(shape, jokerId, jokerId2, flags) && counts[shape] >= 1 ? CLAIM_FLOWER : 0;
}

int HuTileShape(int tile, std::uint32_t flags) {
    // The default callbacks called directly, so that they are inlined.
    const bool defaults =
        g_callbacks.getTileSuit == DefaultTileSuit && g_callbacks.getTileValue == DefaultTileValue;
    const int suit = defaults ? DefaultTileSuit(tile, flags) : GetTileSuit(tile, flags);
    const int value = defaults ? DefaultTileValue(tile, flags) : GetTileValue(tile, flags);
    if (suit == -1 || value == 0) return 0;
    const int shape = suit * 10 + value;
    return IsValidShape(shape) ? shape : 0;
}

// Example with OPT_JOKERS alone and a first joker of shape 5: if counts[5] is 2 after the tile is
// added, the result is 2 and counts[5] becomes 0. Counts is changed in place, so callers that
// still need the hand must pass a copy.
int PrepareHuCounts(int* counts, int tile, int jokerId, int jokerId2, int* tileShape,
                    std::uint32_t flags, int keepPlainJokers, int* jokerCount2) {
    *tileShape = HuTileShape(tile, flags);
    // Added before the jokers are taken out, so a claimed tile that is itself a joker is counted
    // among them.
    if (*tileShape != 0) counts[*tileShape] += 1;
    *jokerCount2 = 0;
    int jokerCount1 = 0;
    // Plain jokers stay in counts when keepPlainJokers is set; both joker counts are then 0.
    if ((flags & OPT_JOKERS) && !((flags & OPT_JOKER_PLAIN) && keepPlainJokers)) {
        const int shape1 = JokerShape(jokerId, flags);
        const int shape2 = JokerShape(jokerId2, flags);
        if (jokerId >= 0 && IsValidShape(shape1)) {
            jokerCount1 = counts[shape1];
            counts[shape1] = 0;
        }
        // If both jokers have the same shape, the slot is already empty here and they all count as
        // first jokers.
        if (jokerId2 >= 0 && IsValidShape(shape2)) {
            *jokerCount2 += counts[shape2];
            counts[shape2] = 0;
        }
        if (flags & OPT_SUBSTITUTE) {
            const int standIn = GetJokerStandInShape(shape1, shape2, flags);
            if (IsValidShape(shape1) && IsValidShape(standIn) && standIn != shape1) {
                counts[shape1] = counts[standIn];
                counts[standIn] = 0;
            }
        }
    }
    return jokerCount1;
}

// Expects the tile to be in counts already, as PrepareHuCounts leaves it, and asks whether two
// other shapes complete a run with it.
int IsRunWithTile(const int* counts, int shape, int jokerId, int jokerId2, std::uint32_t flags) {
    if ((flags & OPT_SUBSTITUTE) && shape == GetStandInShape(jokerId, jokerId2, flags)) {
        shape = JokerShape(jokerId, flags);
    }
    if (!IsValidShape(shape) || counts[shape] <= 0) return 0;
    if (IsHonourShape(shape, jokerId, jokerId2, flags)) {
        if (!(flags & OPT_HONOUR_RUNS)) return 0;
        const bool wind = shape >= 31 && shape <= 34;
        const int first = wind ? 31 : 35;
        const int last = wind ? 34 : 37;
        int others = 0;
        // Any two other winds will do, so 32 goes with 31 and 34; a dragon needs both of the
        // others.
        for (int s = first; s <= last; ++s) {
            if (s != shape && counts[s] > 0) ++others;
        }
        return others >= 2;
    }
    const int v = shape % 10;
    auto c = [&](int k) { return CountAt(counts, shape + k) > 0; };
    // The value limits which neighbours are tried, so a run does not cross into the next suit: 19
    // looks down to 17 and 18, never up to 21. Values 3 to 7 can be the high, middle or low tile;
    // 14 accepts 12 and 13, 13 and 15, or 15 and 16.
    switch (v) {
        case 1:
            return c(1) && c(2);
        case 2:
            return (c(-1) && c(1)) || (c(1) && c(2));
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            return (c(-2) && c(-1)) || (c(-1) && c(1)) || (c(1) && c(2));
        case 8:
            return (c(-1) && c(1)) || (c(-2) && c(-1));
        case 9:
            return c(-2) && c(-1);
        default:
            return 0;
    }
}

int CanChiCounts(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags) {
    if (flags & OPT_NO_CHI) return 0;
    if (JokerBlocked(tile, jokerId, jokerId2, flags)) return 0;
    const bool j = flags & OPT_JOKERS, s = flags & OPT_SUBSTITUTE;
    const bool u = flags & OPT_JOKER_PLAIN, h = flags & OPT_HONOUR_RUNS;
    bool goOn;
    // Without honour runs, either OPT_JOKER_PLAIN or OPT_SUBSTITUTE requires OPT_JOKERS. With
    // honour runs, OPT_SUBSTITUTE rules out the claim, and OPT_JOKER_PLAIN still requires
    // OPT_JOKERS.
    if (!h) {
        goOn = u ? j : (!s || j);
    } else {
        goOn = u ? (j && !s) : !s;
    }
    if (!goOn) return 0;
    // PrepareHuCounts adds the tile and empties slots, so it works on a copy and the caller's
    // counts stay as they were.
    int copy[kShapeSlots];
    CopyCounts(copy, counts);
    int tileShape = 0, jokerCount2 = 0;
    // The joker counts are not used afterwards: a joker taken out here does not fill a gap in a
    // run.
    PrepareHuCounts(copy, tile, jokerId, jokerId2, &tileShape, flags, 1, &jokerCount2);
    return IsRunWithTile(copy, tileShape, jokerId, jokerId2, flags) ? CLAIM_CHI : 0;
}

int CanPeng(const int* hand, int n, int tile, int jokerId, int jokerId2, std::uint32_t flags,
            int* out) {
    // Out is cleared before the hand is read, so the two must be different arrays. The same holds
    // for CanMingGang, CanChi and FindGang.
    ResetIntArray(out, n);
    int counts[kShapeSlots] = {};
    CountTileShapes(hand, n, counts, flags);
    if (!CanPengCounts(counts, tile, jokerId, jokerId2, flags)) return 0;
    CollectTilesOfShape(hand, n, tile, out, n < 2 ? n : 2, flags);
    return CLAIM_PENG;
}

int CanMingGang(const int* hand, int n, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                int* out) {
    ResetIntArray(out, n);
    int counts[kShapeSlots] = {};
    CountTileShapes(hand, n, counts, flags);
    if (!CanGangCounts(counts, tile, jokerId, jokerId2, flags)) return 0;
    CollectTilesOfShape(hand, n, tile, out, n < 3 ? n : 3, flags);
    return CLAIM_GANG;
}

// The result comes from the whole hand, while out lists the pairs of hand tiles that each complete
// a run with the tile. For shapes 12, 13, 15, 16 and a tile of shape 14 these are 12 and 13, 13
// and 15, 15 and 16. Duplicate tiles in the hand give repeated pairs.
int CanChi(const int* hand, int n, int tile, int jokerId, int jokerId2, std::uint32_t flags,
           int* out) {
    ResetIntArray(out, n);
    int counts[kShapeSlots] = {};
    CountTileShapes(hand, n, counts, flags);
    const int result = CanChiCounts(counts, tile, jokerId, jokerId2, flags);
    int filled = 0;
    for (int i = 0; i < n; ++i) {
        if (hand[i] < 0) continue;
        // Out has n entries, so pairs stop when two more no longer fit: the four-tile hand above
        // keeps its first two pairs and drops the third.
        for (int j = i + 1; j < n && filled + 2 <= n; ++j) {
            if (hand[j] < 0) continue;
            // Counts afresh for these two tiles alone, so a run cannot be completed by a third
            // tile of the hand.
            int pair[kShapeSlots] = {};
            const int two[2] = {hand[i], hand[j]};
            CountTileShapes(two, 2, pair, flags);
            if (CanChiCounts(pair, tile, jokerId, jokerId2, flags)) {
                out[filled++] = hand[i];
                out[filled++] = hand[j];
            }
        }
    }
    return result;
}

// Looks for four equal tiles already in the hand; the tile argument plays no part, which is why
// FindAnGang can pass -1.
int FindGang(const int* hand, int n, int /*tile*/, int jokerId, int jokerId2, std::uint32_t flags,
             int* out) {
    ResetIntArray(out, n);
    int counts[kShapeSlots] = {};
    CountTileShapes(hand, n, counts, flags);
    int shape = 0;
    if (!FindQuadShape(counts, jokerId, jokerId2, flags, &shape)) return 0;
    CollectTilesByShape(hand, n, shape, out, n < 4 ? n : 4, flags);
    return CLAIM_GANG;
}

int FindAnGang(const int* hand, int n, int jokerId, int jokerId2, std::uint32_t flags, int* out) {
    return FindGang(hand, n, -1, jokerId, jokerId2, flags, out);
}

}  // namespace rules
