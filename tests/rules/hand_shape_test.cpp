// Hand-shape analysis: the hands the analysis must treat specially, then jokers.
#include "rules/HandShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "rules_test_util.h"

using namespace rules;
using rules_test::Counts;
using rules_test::Tile;

namespace {

int HuOf(const std::vector<int>& counts, int tileShape, HuRecord* rec, std::uint32_t flags = 0,
         std::uint32_t huRules = kGameHuRules, int mode = 0, int extra = 0) {
    return CanHu(counts.data(), Tile(tileShape), -1, -1, flags, huRules, rec, mode, extra);
}

}  // namespace

TEST(HandShape, TripletWaitRecordsTheDecompositionDeepestFirst) {
    // Three 1 of characters, 2-3-4 of bamboo, two east winds, two 9 of dots; the 9 of dots.
    const auto hand = Counts({1, 1, 1, 12, 13, 14, 31, 31, 29, 29});
    HuRecord rec;
    ASSERT_EQ(HuOf(hand, 29, &rec), CLAIM_HU);
    EXPECT_EQ(rec.waitBits, WAIT_TRIPLET);
    EXPECT_EQ(rec.kindBits, 0u);
    ASSERT_EQ(rec.unitCount, 4);
    const struct {
        int kind, e0, e1, e2;
    } expected[] = {{UNIT_PAIR, 31, 31, 0},
                    {UNIT_RUN, 12, 13, 14},
                    {UNIT_TRIPLET, 1, 1, 1},
                    {UNIT_TRIPLET, 29, 29, 29}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.units[i].kind, expected[i].kind) << i;
        EXPECT_EQ(rec.units[i].entries[0], expected[i].e0) << i;
        EXPECT_EQ(rec.units[i].entries[1], expected[i].e1) << i;
        EXPECT_EQ(rec.units[i].entries[2], expected[i].e2) << i;
    }
}

TEST(HandShape, WhichWaitReadsTheTile) {
    struct Case {
        std::vector<int> hand;
        int tile;
        std::uint32_t wait;  // 0: no win
    } cases[] = {
        {Counts({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 21}), 21, WAIT_SINGLE},
        {Counts({1, 3, 5, 5, 5, 11, 12, 13, 21, 22, 23, 31, 31}), 2, WAIT_CLOSED},
        {Counts({1, 2, 5, 5, 5, 11, 12, 13, 21, 22, 23, 31, 31}), 3, WAIT_EDGE},
        {Counts({8, 9, 5, 5, 5, 11, 12, 13, 21, 22, 23, 31, 31}), 7, WAIT_EDGE},
        {Counts({4, 5, 1, 1, 1, 11, 12, 13, 21, 22, 23, 31, 31}), 6, WAIT_OPEN},
        {Counts({4, 5, 1, 1, 1, 11, 12, 13, 21, 22, 23, 31, 31}), 3, WAIT_OPEN},
        {Counts({4, 5, 1, 1, 1, 11, 12, 13, 21, 22, 23, 31, 31}), 9, 0},
        {Counts({1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}), 5, WAIT_SINGLE},  // nine gates
        {Counts({11, 11, 11}), 12, 0},
        {Counts({5}), 5, WAIT_SINGLE},
    };
    for (const Case& c : cases) {
        HuRecord rec;
        const int hu = HuOf(c.hand, c.tile, &rec);
        EXPECT_EQ(hu, c.wait ? CLAIM_HU : 0) << "tile " << c.tile;
        if (hu) {
            EXPECT_EQ(rec.waitBits, c.wait) << "tile " << c.tile;
        }
    }
}

TEST(HandShape, SpecialHands) {
    // CanHu answers through the first checker that reads the tile: a special hand is reported as
    // such only when no wait reading takes the tile first.
    struct Case {
        const char* name;
        std::vector<int> hand;
        int tile;
        int hu;
        std::uint32_t kind, wait;
    } cases[] = {
        // Four triplets without a pair: the search needs no pair.
        {"four triplets", Counts({1, 1, 1, 15, 15, 15, 27, 27, 27, 33, 33}), 33, CLAIM_HU, 0,
         WAIT_TRIPLET},
        // Seven pairs: the tile pairs a single and the rest passes as six pairs of twelve tiles.
        {"seven pairs", Counts({1, 1, 4, 4, 17, 17, 19, 19, 23, 23, 35, 35, 36}), 36, CLAIM_HU, 0,
         WAIT_SINGLE},
        // Knitted: fourteen singles spaced three apart, honours free.
        {"knitted", Counts({1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34}), 35, CLAIM_HU,
         HU_KNITTED, 0},
        {"not knitted", Counts({1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34}), 2, 0, 0, 0},
        // Fourteen honours that do not decompose.
        {"all honours", Counts({31, 31, 31, 32, 32, 32, 33, 33, 33, 34, 34, 34, 35}), 36, CLAIM_HU,
         HU_ALL_HONOURS, 0},
        // Only 2-5-8 tiles that do not decompose: the all-2-5-8 hand is off in this game.
        {"all 258 off", Counts({2, 2, 5, 5, 8, 8, 12, 12, 18, 18, 22, 25, 28}), 15, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HuRecord rec;
        const int hu = HuOf(c.hand, c.tile, &rec);
        EXPECT_EQ(hu, c.hu) << c.name;
        if (!hu) continue;
        EXPECT_EQ(rec.kindBits, c.kind) << c.name;
        EXPECT_EQ(rec.waitBits, c.wait) << c.name;
    }
    HuRecord rec;
    // The all-2-5-8 hand once its rule bit is on.
    EXPECT_EQ(HuOf(cases[5].hand, 15, &rec, 0, kGameHuRules | HU_ALL_258), CLAIM_HU);
    EXPECT_EQ(rec.kindBits, HU_ALL_258);
    // The extra word gates the all-honours hand.
    EXPECT_EQ(HuOf(cases[4].hand, 36, &rec, 0, kGameHuRules, 0, 0x2), 0);
    EXPECT_EQ(HuOf(cases[4].hand, 36, &rec, 0, kGameHuRules, 0, 0x1), CLAIM_HU);
    // Seven pairs asked for directly; a shape held four times is a four of a kind.
    const auto sevenPairs = cases[1].hand;
    EXPECT_EQ(CheckSevenPairsHu(sevenPairs.data(), Tile(36), -1, -1, 0, kGameHuRules, &rec, 0),
              CLAIM_HU);
    EXPECT_EQ(rec.kindBits, HU_SEVEN_PAIRS);
    EXPECT_EQ(CountQuadUnits(&rec), 0);
    auto withFour = sevenPairs;
    withFour[4] -= 2;
    withFour[1] += 2;
    ASSERT_EQ(CheckSevenPairsHu(withFour.data(), Tile(36), -1, -1, 0, kGameHuRules, &rec, 0),
              CLAIM_HU);
    EXPECT_EQ(CountQuadUnits(&rec), 1);
    EXPECT_EQ(rec.unitCount, 6);
    EXPECT_EQ(CheckSevenPairsHu(sevenPairs.data(), Tile(36), -1, -1, 0, 0, &rec, 0), 0);
}

TEST(HandShape, RefusedHands) {
    HuRecord rec;
    // A flower never wins.
    auto flower = Counts({1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9});
    flower[41] = 1;
    EXPECT_EQ(HuOf(flower, 5, &rec), 0);
    // Option 0x200 with mode 0x1 refuses every win.
    const auto hand = Counts({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 21});
    EXPECT_EQ(HuOf(hand, 21, &rec, 0x200, kGameHuRules, 0x1), 0);
    EXPECT_EQ(HuOf(hand, 21, &rec, 0x200, kGameHuRules, 0x2), CLAIM_HU);
    EXPECT_EQ(HuOf(hand, 21, &rec, 0x400, kGameHuRules, 0x4), 0);

    // Which shapes are flowers is the installed callback's answer, also for the analysis.
    const auto dragons = Counts({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 37});
    ASSERT_EQ(HuOf(dragons, 37, &rec), CLAIM_HU);
    const TileCallbacks saved = GetTileCallbacks();
    TileCallbacks custom = saved;
    custom.isFlowerShape = [](int shape, int, int, std::uint32_t) {
        return static_cast<int>(shape == 37 || shape / 10 > 3);
    };
    InstallTileCallbacks(custom);
    EXPECT_EQ(HuOf(dragons, 37, &rec), 0);
    EXPECT_EQ(HuOf(flower, 5, &rec), 0);
    custom.isFlowerShape = [](int, int, int, std::uint32_t) { return 0; };
    InstallTileCallbacks(custom);
    auto spring = Counts({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 41});
    EXPECT_EQ(HuOf(spring, 41, &rec), CLAIM_HU);  // shape 41 is then an ordinary shape
    InstallTileCallbacks(saved);
    EXPECT_EQ(HuOf(spring, 41, &rec), 0);
}

TEST(HandShape, OversizedCountsNeverOverrunTheRecord) {
    // Forty tiles of one shape: far more units than a record holds.
    std::vector<int> counts(kShapeSlots, 0);
    counts[1] = 40;
    HuRecord rec;
    const int hu = CanHu(counts.data(), Tile(1), -1, -1, 0, kGameHuRules, &rec, 0, 0);
    EXPECT_LE(rec.unitCount, kMaxHuUnits);
    (void)hu;
    counts[1] = 6;  // seven pairs refuses a count no hand can hold
    counts[2] = 2;
    counts[3] = 2;
    counts[4] = 2;
    EXPECT_EQ(CheckSevenPairsHu(counts.data(), -1, -1, -1, 0, HU_SEVEN_PAIRS, &rec, 0), 0);
}

TEST(HandShape, JokersFillPlaces) {
    const int joker = Tile(5);
    const std::uint32_t on = OPT_JOKERS;
    HuRecord rec;
    // 1-2 of characters, 11-12-13, 21-22-23, 31-31-31, a joker and a 9 of dots; another 9 of
    // dots: the joker completes the run 1-2-J and the tile makes the pair.
    auto hand = Counts({1, 2, 11, 12, 13, 21, 22, 23, 31, 31, 31, 5, 29});
    EXPECT_EQ(CanHu(hand.data(), Tile(29), joker, -1, on, kGameHuRules, &rec, 0, 0), CLAIM_HU);
    EXPECT_EQ(rec.waitBits, WAIT_SINGLE);
    EXPECT_EQ(CountJokerSlots(&rec), 1);
    // 1-2 and the joker read as its own 5 is no run.
    EXPECT_EQ(CheckJokerUnits(&rec, joker, -1, on), 0);
    // Without jokers on, the same hand holds a plain 5 and does not win.
    EXPECT_EQ(CanHu(hand.data(), Tile(29), joker, -1, 0, kGameHuRules, &rec, 0, 0), 0);
    // A joker pairs with the tile (joker-pair wait).
    auto pairWait = Counts({11, 12, 13, 21, 22, 23, 31, 31, 31, 1, 1, 1, 5});
    EXPECT_EQ(CanHu(pairWait.data(), Tile(29), joker, -1, on, kGameHuRules, &rec, 0, 0), CLAIM_HU);
    EXPECT_EQ(rec.waitBits, WAIT_JOKER_PAIR);
    // A joker tile drawn by the player may stand for any tile; in the special mode 0x1 it may
    // not be read wild.
    auto waitsAnything = Counts({11, 12, 13, 21, 22, 23, 31, 31, 31, 1, 1, 1, 7});
    EXPECT_EQ(CanHu(waitsAnything.data(), joker, joker, -1, on, kGameHuRules, &rec, 0x2, 0),
              CLAIM_HU);
    EXPECT_EQ(IsHuWithTile(waitsAnything.data(), joker, joker, -1, on, kGameHuRules, &rec, 0x1), 0);
    // Three jokers and nothing else: a joker triplet. (With the all-honours hand on, no held
    // shape at all already counts as all honours.)
    auto jokers = Counts({5, 5});
    EXPECT_EQ(IsHuWithTile(jokers.data(), joker, joker, -1, on, kGameHuRules, &rec, 0), CLAIM_HU);
    EXPECT_EQ(rec.units[0].kind, UNIT_ALL_HONOURS);
    EXPECT_EQ(IsHuWithTile(jokers.data(), joker, joker, -1, on, 0, &rec, 0), CLAIM_HU);
    ASSERT_EQ(rec.unitCount, 1);
    EXPECT_EQ(rec.units[0].kind, UNIT_TRIPLET);
    EXPECT_EQ(rec.units[0].entries[0], -5);
}

TEST(HandShape, JokerPilesAndRecordReaders) {
    int s1, s2, a = 2, b = 1;
    EXPECT_EQ(TakeJokers(&s1, &s2, &a, &b, 2), 2);  // smaller pile first, then the tie
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    RestoreJokers(s1, s2, &a, &b);
    EXPECT_EQ(a + b, 3);
    EXPECT_EQ(SumJokers(2, -1), 0);
    int u1 = 1, u2 = 1;
    EXPECT_EQ(TakeOneJoker(&u1, &u2, 5, 9), 5);
    EXPECT_EQ(TakeOneJoker(&u1, &u2, 5, 9), 9);
    EXPECT_EQ(TakeOneJoker(&u1, &u2, 5, 9), 0);

    HuRecord rec;
    ClearHuRecord(&rec);
    RecordHuUnit(&rec, UNIT_RUN, 31, 0, 0, 0, 0, -1, 1);  // 31-33-34
    RecordHuUnit(&rec, UNIT_RUN, 31, 1, 0, 5, 0, 1, 2);   // 31-J-34
    RecordHuUnit(&rec, UNIT_QUAD, 7, 1, 0, 5, 0, -1, 0);
    EXPECT_EQ(rec.units[0].entries[1], 33);
    EXPECT_EQ(rec.units[1].entries[1], -5);
    EXPECT_EQ(rec.units[1].entries[2], 34);
    EXPECT_EQ(rec.units[2].entries[3], -5);
    EXPECT_EQ(CountJokerSlots(&rec), 2);
    EXPECT_EQ(CountQuadUnits(&rec), 1);
    // 31-J-34 is not a run once the joker reads as its own shape.
    EXPECT_EQ(CheckJokerUnits(&rec, Tile(5), -1, OPT_JOKERS | OPT_HONOUR_RUNS), 0);
    HuRecord other;
    ClearHuRecord(&other);
    other.kindBits = 0x4;
    other.fan[3] = 2;
    rec.fan[3] = 1;
    MergeHuRecord(&rec, &other);
    EXPECT_EQ(rec.kindBits, 0x4u);
    EXPECT_EQ(rec.fan[3], 3);
}

// Counts no tile set can hold win nothing, and do not drive the search arbitrarily deep (a
// count of 100,000 overflowed the stack).
TEST(HandShape, CountsNoHandCanHoldWinNothing) {
    HuRecord rec;
    std::vector<int> huge = Counts({1, 1, 2, 3});
    huge[1] = 100000;
    EXPECT_EQ(HuOf(huge, 1, &rec), 0);
    std::vector<int> negative = Counts({1, 1, 1, 2, 3, 4, 5, 5});
    negative[9] = -3;
    EXPECT_EQ(HuOf(negative, 5, &rec), 0);
    std::vector<int> many(kShapeSlots, 0);  // more tiles than the whole set
    for (int shape : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22})
        many[shape] = 8;
    EXPECT_EQ(HuOf(many, 1, &rec), 0);
    std::vector<int> plain = Counts({1, 1, 2, 3});
    EXPECT_EQ(DecomposeHand(plain.data(), 100000, 0, 5, 0, 0, 0, kGameHuRules, &rec, 0), 0);
    EXPECT_EQ(HuOf(Counts({1, 1, 2, 3}), 1, &rec), CLAIM_HU);  // the bound leaves real hands
}

// Hands without jokers are answered by a quick analysis of their suits; the same shape classes
// through other functions take the full analysis. Both give the same answers and records, for
// random hands, hands built to win (melds, fours, seven pairs, honours, 2-5-8, knitted) and
// hands holding a flower, under each special-hand rule and the refusing option.
TEST(HandShape, QuickAnalysisAnswersAsTheFullOne) {
    const TileCallbacks saved = GetTileCallbacks();
    TileCallbacks full = DefaultTileCallbacks();
    full.isFlowerShape = [](int s, int a, int b, std::uint32_t f) {
        return DefaultIsFlowerShape(s, a, b, f);
    };
    full.isHonourShape = [](int s, int a, int b, std::uint32_t f) {
        return DefaultIsHonourShape(s, a, b, f);
    };
    std::mt19937 random(31);
    auto pick = [&](std::initializer_list<int> shapes) {
        return *(shapes.begin() + random() % shapes.size());
    };
    auto hand = [&](int i) {
        std::vector<int> c(kShapeSlots, 0);
        const int kind = i % 6;
        int n = 0;
        while (n < 13) {
            int s = 1 + static_cast<int>(random() % 37);
            if (kind == 1) s = 31 + static_cast<int>(random() % 7);
            if (kind == 2) s = pick({2, 5, 8, 12, 15, 18, 22, 25, 28});
            if (kind == 3) s = pick({1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34, 35, 36, 37});
            int take = kind == 4 ? 2 : kind == 5 ? 3 + static_cast<int>(random() % 2) : 1;
            take = std::min(take, 13 - n);
            if (s % 10 == 0 || c[s] + take > 4) continue;
            c[s] += take;
            n += take;
        }
        if (i % 50 == 0) c[41 + i % 8] += 1;
        return c;
    };
    int wins = 0, waiting = 0;
    for (const std::uint32_t rules : {kGameHuRules, 0x10u | 0x20u | 0x40u | 0x80u | HU_ALL_258}) {
        for (int i = 0; i < 3000; ++i) {
            const std::vector<int> c = hand(i);
            const int suit = static_cast<int>(random() % 4);
            const int tile = Tile(suit * 10 + 1 + static_cast<int>(random() % (suit == 3 ? 7 : 9)));
            const std::uint32_t flags = i % 10 == 0 ? 0x200u : 0u;
            const int mode = i % 20 == 0 ? 0x1 : 0;
            SCOPED_TRACE(testing::Message() << "rules " << rules << " hand " << i);
            HuRecord quick, slow;
            std::memset(&quick, 0x5A, sizeof quick);
            std::memset(&slow, 0x5A, sizeof slow);
            InstallTileCallbacks(DefaultTileCallbacks());
            const int quickHu = CanHu(c.data(), tile, -1, -1, flags, rules, &quick, mode, 0);
            const std::uint64_t quickWaits = GetWaitingShapes(c.data(), -1, -1, flags, rules, 0, 0);
            InstallTileCallbacks(full);
            const int slowHu = CanHu(c.data(), tile, -1, -1, flags, rules, &slow, mode, 0);
            const std::uint64_t slowWaits = GetWaitingShapes(c.data(), -1, -1, flags, rules, 0, 0);
            ASSERT_EQ(quickHu, slowHu);
            ASSERT_EQ(std::memcmp(&quick, &slow, sizeof quick), 0);
            ASSERT_EQ(quickWaits, slowWaits);
            wins += quickHu != 0;
            waiting += quickWaits != 0;
        }
    }
    InstallTileCallbacks(saved);
    EXPECT_GT(wins, 50);
    EXPECT_GT(waiting, 500);
}
