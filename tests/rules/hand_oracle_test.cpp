// The win test and the waiting tiles checked against an oracle written here from the rules of
// the game alone: which shapes a hand splits into is decided from sets of single-suit tile
// vectors generated forward from every multiset of melds, not by a search over the hand.
//
// Covered: every hand of one numbered suit, and every hand of honours, of 1 to 13 tiles (so every
// such hand of up to 14 tiles with its completing tile), with every tile as the completing tile;
// and a seeded sample of mixed hands, random and built to win. For each (hand, tile) the oracle and
// CanHu agree on the answer, on the wait or special hand reported, and the record's units are a
// decomposition of hand + tile. On a third of the mixed sample the game's own win test (the table's
// CanHuFull, which searches readings of runs, triplets and one pair) is checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_set>
#include <vector>

#include "rules/HandShape.h"
#include "rules/MJTableLogicEx.h"

using namespace rules;

namespace {

constexpr std::uint32_t kFlags = kGameFlags;
constexpr std::uint32_t kRules = kGameHuRules;

using Counts = std::array<int, kShapeSlots>;

// ---- Single-suit vectors that split into melds -------------------------------------------

std::uint64_t Key(const int* v, int n) {
    std::uint64_t k = 0;
    for (int i = 0; i < n; ++i)
        k = k << 4 | static_cast<std::uint64_t>(v[i]);
    return k;
}

struct SuitTables {
    std::unordered_set<std::uint64_t> plain;     // runs, triplets and fours, no pair
    std::unordered_set<std::uint64_t> withPair;  // the same and exactly one pair
    // The same answers for vectors of counts 0..4, by base-5 index: bit 1 plain, bit 2 pair.
    std::vector<std::uint8_t> small = std::vector<std::uint8_t>(1953125, 0);

    // With fours, the units of the analysis; without, those of the game's own hu search.
    explicit SuitTables(bool fours) {
        // Units of a suit of nine values: seven runs, nine triplets, nine fours.
        std::vector<std::array<int, 9>> units;
        for (int r = 0; r < 7; ++r) {
            std::array<int, 9> u{};
            u[r] = u[r + 1] = u[r + 2] = 1;
            units.push_back(u);
        }
        for (int k : {3, 4}) {
            if (k == 4 && !fours) continue;
            for (int v = 0; v < 9; ++v) {
                std::array<int, 9> u{};
                u[v] = k;
                units.push_back(u);
            }
        }
        std::array<int, 9> v{};
        Grow(units, 0, v, 0);
        std::vector<std::uint64_t> plainKeys(plain.begin(), plain.end());
        for (std::uint64_t key : plainKeys) {
            int vals[9];
            int total = 0;
            for (int i = 8; i >= 0; --i) {
                vals[i] = static_cast<int>(key & 15);
                key >>= 4;
                total += vals[i];
            }
            if (total > 12) continue;
            for (int i = 0; i < 9; ++i) {
                vals[i] += 2;
                withPair.insert(Key(vals, 9));
                vals[i] -= 2;
            }
        }
        for (int bit = 1; bit <= 2; ++bit) {
            for (std::uint64_t key : bit == 1 ? plain : withPair) {
                int index = 0;
                bool small4 = true;
                for (int i = 0; i < 9; ++i) {
                    const int digit = static_cast<int>(key >> (4 * (8 - i)) & 15);
                    small4 = small4 && digit <= 4;
                    index = index * 5 + digit;
                }
                if (small4) this->small[static_cast<std::size_t>(index)] |= bit;
            }
        }
    }

    // Bit 1: splits without a pair; bit 2: with one pair.
    int Lookup(const int* v) const {
        int index = 0;
        bool small4 = true;
        for (int i = 0; i < 9; ++i) {
            small4 = small4 && v[i] <= 4;
            index = index * 5 + v[i];
        }
        if (small4) return small[static_cast<std::size_t>(index)];
        const std::uint64_t key = Key(v, 9);
        return (plain.count(key) ? 1 : 0) | (withPair.count(key) ? 2 : 0);
    }

    void Grow(const std::vector<std::array<int, 9>>& units, std::size_t from, std::array<int, 9>& v,
              int total) {
        plain.insert(Key(v.data(), 9));
        for (std::size_t u = from; u < units.size(); ++u) {
            int size = 0;
            for (int x : units[u])
                size += x;
            if (total + size > 14) continue;
            for (int i = 0; i < 9; ++i)
                v[i] += units[u][i];
            Grow(units, u, v, total + size);
            for (int i = 0; i < 9; ++i)
                v[i] -= units[u][i];
        }
    }
};

const SuitTables& Tables() {
    static const SuitTables tables(true);
    return tables;
}

const SuitTables& GameTables() {
    static const SuitTables tables(false);
    return tables;
}

// Honours make no runs in this game: each honour shape splits on its own.
bool HonourSplits(int c, bool pair) {
    if (pair) c -= 2;
    for (int fours = 0; c >= 0 && fours * 4 <= c; ++fours) {
        if ((c - 4 * fours) % 3 == 0) return true;
    }
    return false;
}

int Total(const Counts& c) {
    int t = 0;
    for (int s = 1; s < kShapeSlots; ++s)
        t += c[s];
    return t;
}

bool Splits(const Counts& c) {
    int pairs = 0;
    for (int base = 0; base < 30; base += 10) {
        const int split = Tables().Lookup(&c[base + 1]);
        if (split & 1) continue;  // (an empty suit splits without a pair)
        if (!(split & 2)) return false;
        ++pairs;
    }
    for (int s = 31; s <= 37; ++s) {
        if (c[s] == 0 || HonourSplits(c[s], false)) continue;
        if (!HonourSplits(c[s], true)) return false;
        ++pairs;
    }
    return pairs <= 1;
}

bool SevenPairs(const Counts& c, int t) {
    if (!(kRules & HU_SEVEN_PAIRS)) return false;
    if (t != 12 && t != 14) return false;
    for (int s = 1; s < kShapeSlots; ++s) {
        if (c[s] != 0 && c[s] != 2 && c[s] != 4) return false;
    }
    return true;
}

bool Knitted(const Counts& c, int t) {
    if (!(kRules & HU_KNITTED) || t != 14) return false;
    for (int s = 1; s < kShapeSlots; ++s) {
        if (c[s] > 1) return false;
    }
    for (int base = 0; base < 30; base += 10) {
        for (int v = 1; v <= 8; ++v) {
            if (c[base + v] && (c[base + v + 1] || (v <= 7 && c[base + v + 2]))) return false;
        }
    }
    return true;
}

bool AllHonours(const Counts& c, int t) {
    if (!(kRules & HU_ALL_HONOURS) || t < 1) return false;
    for (int s = 1; s < kShapeSlots; ++s) {
        if (c[s] && (s < 31 || s > 37)) return false;
    }
    return true;
}

bool HasFlower(const Counts& c) {
    for (int s = 40; s < kShapeSlots; ++s) {
        if (c[s]) return true;
    }
    return false;
}

// Whether the tiles make a winning hand of any kind.
bool Wins(const Counts& c) {
    if (HasFlower(c)) return false;
    const int t = Total(c);
    return SevenPairs(c, t) || Knitted(c, t) || AllHonours(c, t) || Splits(c);
}

// The game's own win test: seven pairs, all honours, a knitted hand whose suits keep to one of
// 1-4-7, 2-5-8, 3-6-9, or melds of runs and triplets with exactly one pair.
bool GameWins(const Counts& c) {
    if (HasFlower(c)) return false;
    const int t = Total(c);
    if (SevenPairs(c, t) || AllHonours(c, t)) return true;
    if (Knitted(c, t)) {
        bool spaced = true;
        for (int base = 0; base < 30; base += 10) {
            int residue = -1;
            for (int v = 1; v <= 9; ++v) {
                if (!c[base + v]) continue;
                if (residue < 0) residue = v % 3;
                spaced = spaced && v % 3 == residue;
            }
        }
        if (spaced) return true;
    }
    int pairs = 0;
    for (int base = 0; base < 30; base += 10) {
        const int split = GameTables().Lookup(&c[base + 1]);
        if (split & 1) continue;
        if (!(split & 2)) return false;
        ++pairs;
    }
    for (int s = 31; s <= 37; ++s) {
        if (c[s] % 3 == 0) continue;
        if (c[s] % 3 != 2) return false;
        ++pairs;
    }
    return pairs == 1;
}

struct Expect {
    bool hu = false;
    std::uint32_t wait = 0;
    std::uint32_t kind = 0;
};

// The hand (without the tile) with the tile t: which reading of the tile the answer reports.
Expect Oracle(const Counts& hand, int t) {
    Expect e;
    Counts all = hand;
    all[t] += 1;
    if (!Wins(all)) return e;
    // The tile completes a unit of held tiles; the rest must still win.
    auto restWins = [&](std::initializer_list<int> held) {
        Counts rest = hand;
        for (int s : held) {
            if (s < 1 || s >= kShapeSlots || rest[s] == 0) return false;
            rest[s] -= 1;
        }
        return Wins(rest);
    };
    const bool numbered = t < 30;
    const int v = t % 10;
    e.hu = true;
    if (restWins({t})) {
        e.wait = WAIT_SINGLE;
    } else if (restWins({t, t})) {
        e.wait = WAIT_TRIPLET;
    } else if (numbered && v >= 2 && v <= 8 && restWins({t - 1, t + 1})) {
        e.wait = WAIT_CLOSED;
    } else if (numbered &&
               ((v == 3 && restWins({t - 2, t - 1})) || (v == 7 && restWins({t + 1, t + 2})))) {
        e.wait = WAIT_EDGE;
    } else if (numbered &&
               ((v > 3 && restWins({t - 2, t - 1})) || (v < 7 && restWins({t + 1, t + 2})))) {
        e.wait = WAIT_OPEN;
    } else if (SevenPairs(all, Total(all))) {
        e.kind = HU_SEVEN_PAIRS;
    } else if (Knitted(all, Total(all))) {
        e.kind = HU_KNITTED;
    } else if (AllHonours(all, Total(all))) {
        e.kind = HU_ALL_HONOURS;
    } else {
        e.hu = false;
    }
    return e;
}

// The record's units must cover hand + tile exactly, each unit well formed; a whole-hand unit
// carries no tiles.
::testing::AssertionResult RecordCovers(const HuRecord& rec, const Counts& all) {
    Counts covered{};
    bool wholeHand = false;
    if (rec.unitCount < 1 || rec.unitCount > kMaxHuUnits) {
        return ::testing::AssertionFailure() << "unit count " << rec.unitCount;
    }
    for (int i = 0; i < rec.unitCount; ++i) {
        const HuUnit& u = rec.units[i];
        const int* e = u.entries;
        switch (u.kind) {
            case UNIT_RUN:
                if (!(e[0] < 30 && e[1] == e[0] + 1 && e[2] == e[0] + 2 && e[0] % 10 <= 7)) {
                    return ::testing::AssertionFailure() << "bad run at unit " << i;
                }
                break;
            case UNIT_PAIR:
            case UNIT_TRIPLET:
            case UNIT_QUAD: {
                const int n = u.kind == UNIT_PAIR ? 2 : u.kind == UNIT_TRIPLET ? 3 : 4;
                for (int k = 0; k < 4; ++k) {
                    if ((k < n && e[k] != e[0]) || (k >= n && e[k] != 0)) {
                        return ::testing::AssertionFailure() << "bad set at unit " << i;
                    }
                }
                break;
            }
            default:
                wholeHand = true;
                continue;
        }
        for (int k = 0; k < 4; ++k) {
            if (e[k] != 0) covered[e[k]] += 1;
        }
    }
    if (!wholeHand && covered != all) return ::testing::AssertionFailure() << "units miss tiles";
    return ::testing::AssertionSuccess();
}

// A tile id of every shape that has tiles (the 34 playable shapes and the flowers).
const std::vector<std::pair<int, int>>& ShapeTiles() {
    static const std::vector<std::pair<int, int>> tiles = [] {
        std::vector<std::pair<int, int>> t;
        for (int s = 1; s < kShapeSlots; ++s) {
            const int id = FirstTileOfShape(s, kFlags);
            if (id >= 0) t.emplace_back(s, id);
        }
        return t;
    }();
    return tiles;
}

// Checks one hand: the waiting shapes, and the record of each winning tile.
int CheckHand(const Counts& hand) {
    std::uint64_t expected = 0;
    int failures = 0;
    for (const auto& [shape, tile] : ShapeTiles()) {
        const Expect e = Oracle(hand, shape);
        if (!e.hu) continue;
        expected |= std::uint64_t{1} << shape;
        HuRecord rec;
        const int hu = CanHu(hand.data(), tile, -1, -1, kFlags, kRules, &rec, 0, 0);
        Counts all = hand;
        all[shape] += 1;
        const bool ok = hu == CLAIM_HU && rec.waitBits == e.wait && rec.kindBits == e.kind &&
                        RecordCovers(rec, all);
        if (!ok && ++failures <= 3) {
            ADD_FAILURE() << "shape " << shape << ": hu " << hu << " wait " << rec.waitBits
                          << " (oracle " << e.wait << ") kind " << rec.kindBits << " (oracle "
                          << e.kind << ") " << RecordCovers(rec, all).message();
        }
    }
    const std::uint64_t waits = GetWaitingShapes(hand.data(), -1, -1, kFlags, kRules, 0, 0);
    if (waits != expected) {
        ++failures;
        ADD_FAILURE() << "waits " << std::hex << waits << " oracle " << expected;
    }
    return failures;
}

std::string Describe(const Counts& hand) {
    std::string text;
    for (int s = 1; s < kShapeSlots; ++s) {
        for (int k = 0; k < hand[s]; ++k)
            text += std::to_string(s) + " ";
    }
    return text;
}

bool WinnableSize(int n) {
    return n % 3 != 0;
}

// Sizes that only a four of a kind (or the all-honours hand) can complete: 3k tiles + 1.
bool QuadSize(int n) {
    return n % 3 == 0;
}

// Every hand of the given shapes (counts 0..4) whose size is in [minSize, maxSize] and passes
// sizeOk.
void EveryHandOf(const std::vector<int>& shapes, int minSize, int maxSize, long* hands,
                 bool (*sizeOk)(int) = WinnableSize) {
    std::vector<int> c(shapes.size(), 0);
    Counts hand{};
    int failures = 0;
    while (true) {
        int total = 0;
        for (int x : c)
            total += x;
        if (total >= minSize && total <= maxSize && sizeOk(total)) {
            for (std::size_t i = 0; i < shapes.size(); ++i)
                hand[shapes[i]] = c[i];
            ++*hands;
            if (CheckHand(hand) && ++failures >= 3) {
                FAIL() << "stopped after failures; last hand " << Describe(hand);
            }
        }
        std::size_t i = 0;
        while (i < c.size() && c[i] == 4)
            c[i++] = 0;
        if (i == c.size()) break;
        c[i] += 1;
    }
}

std::vector<int> Suit(int base, int n) {
    std::vector<int> s;
    for (int v = 1; v <= n; ++v)
        s.push_back(base + v);
    return s;
}

}  // namespace

TEST(HandOracle, EveryCharacterHandUpTo11Tiles) {
    long hands = 0;
    EveryHandOf(Suit(0, 9), 1, 11, &hands);
    EXPECT_EQ(hands, 9 + 45 + 495 + 1278 + 6030 + 11385 + 32211 + 48879);
}

TEST(HandOracle, EveryCharacterHandOf13Tiles) {
    long hands = 0;
    EveryHandOf(Suit(0, 9), 13, 13, &hands);
    EXPECT_EQ(hands, 93600);
}

TEST(HandOracle, EveryHonourHand) {
    long hands = 0;
    EveryHandOf(Suit(30, 7), 1, 13, &hands);
    EXPECT_EQ(hands, 23360);
}

// The analysis takes fours of a kind as units and needs no pair, so hands of 3, 6, 9 and 12 tiles
// can win with one more tile too (four 1s and a triplet; or any honours, as the all-honours hand).
TEST(HandOracle, EveryHandThatNeedsAFourOfAKind) {
    long hands = 0;
    EveryHandOf(Suit(0, 9), 3, 12, &hands, QuadSize);
    EXPECT_EQ(hands, 165 + 2922 + 19855 + 69675);
    hands = 0;
    EveryHandOf(Suit(30, 7), 3, 12, &hands, QuadSize);
    EXPECT_EQ(hands, 84 + 875 + 3535 + 7140);
}

TEST(HandOracle, SeededMixedHands) {
    std::mt19937 random(20240613);
    std::vector<int> deck;
    for (int id = 0; id < 136; ++id)
        deck.push_back(GetTileShape(id, kFlags));
    auto draw = [&](int n) {
        std::shuffle(deck.begin(), deck.end(), random);
        Counts c{};
        for (int i = 0; i < n; ++i)
            c[deck[i]] += 1;
        return c;
    };
    const std::vector<int> playable = [] {
        std::vector<int> p;
        for (int s = 1; s < 38; ++s) {
            if (s % 10 != 0) p.push_back(s);
        }
        return p;
    }();
    // A hand built to win with melds, a pair, seven pairs or honours, less one tile.
    auto built = [&](int melds) {
        Counts c{};
        int kind = random() % 8;
        if (kind == 0) {  // seven pairs
            for (int i = 0; i < 7; ++i)
                c[playable[random() % playable.size()]] += 2;
        } else if (kind == 1) {  // honours only
            for (int i = 0; i < 3 * melds + 2; ++i)
                c[31 + random() % 7] += 1;
        } else {
            for (int m = 0; m < melds; ++m) {
                const int base = 10 * static_cast<int>(random() % 3);
                if (random() % 2) {
                    const int v = 1 + static_cast<int>(random() % 7);
                    for (int k = 0; k < 3; ++k)
                        c[base + v + k] += 1;
                } else {
                    c[playable[random() % playable.size()]] += 3;
                }
            }
            c[playable[random() % playable.size()]] += 2;
        }
        std::vector<int> held;
        for (int s = 1; s < kShapeSlots; ++s) {
            for (int k = 0; k < c[s]; ++k)
                held.push_back(s);
        }
        c[held[random() % held.size()]] -= 1;
        for (int s = 1; s < kShapeSlots; ++s)
            c[s] = std::min(c[s], 4);
        return c;
    };
    // The game's own win test runs on a table: chair 1 holds the hand, with no melds.
    auto table = CMJTableLogicEx::CreateForThisGame();
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 3; ++i) {
        Counts hand = i % 2 ? draw(13) : built(4);
        if (i % 7 == 0) hand = built(1 + i % 3);
        if (CheckHand(hand)) {
            ++failures;
            ADD_FAILURE() << "hand " << Describe(hand);
        }
        if (i % 3 != 0) continue;
        std::memcpy(table->m_nHandCounts[1], hand.data(), sizeof(int) * kShapeSlots);
        for (const auto& [shape, tile] : ShapeTiles()) {
            Counts all = hand;
            all[shape] += 1;
            HuRecord rec;
            ClearHuRecord(&rec);
            const int hu = table->CanHuFull(1, tile, &rec, HU_ON_DISCARD);
            if (hu != (GameWins(all) ? CLAIM_HU : 0) && ++failures <= 3) {
                ADD_FAILURE() << "game win test, shape " << shape << " on " << Describe(hand);
            }
        }
    }
}
