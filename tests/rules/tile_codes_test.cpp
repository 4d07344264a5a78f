/*
 * Checks how tile ids turn into shapes and which claims a hand allows, with plain tiles, empty
 * slots and jokers. The shape, suit * 10 + value, is the index into the count arrays that the
 * Counts functions read. The other claim functions take a hand of ids, with -1 for an empty slot,
 * and list the tiles to use, padded with -1. The last test replaces the shared tile callbacks and
 * has to put them back.
 */
#include "rules/TileCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rules_test_util.h"

using namespace rules;
using rules_test::Tile;

TEST(TileCodes, IdsSuitsValuesShapes) {
    // Ids 0 to 107 form three suits of 36 that repeat the values 1 to 9: id 35 gives 35 % 9 + 1 =
    // 9. Honours start at 108 and repeat every 7, so 114 has value 7 and 115 has 1 again. An id
    // outside the set gets suit -1 and value 0, hence shape -1 * 10 + 0 = -10.
    struct Case {
        int id, suit, value, shape;
    } cases[] = {{0, 0, 1, 1},     {35, 0, 9, 9},    {36, 1, 1, 11},   {72, 2, 1, 21},
                 {108, 3, 1, 31},  {114, 3, 7, 37},  {115, 3, 1, 31},  {135, 3, 7, 37},
                 {136, 4, 1, 41},  {143, 4, 8, 48},  {151, 4, 16, 56}, {152, -1, 0, -10},
                 {-1, -1, 0, -10}, {200, -1, 0, -10}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetTileSuit(c.id, kGameFlags), c.suit) << c.id;
        EXPECT_EQ(GetTileValue(c.id, kGameFlags), c.value) << c.id;
        EXPECT_EQ(GetTileShape(c.id, kGameFlags), c.shape) << c.id;
    }
    EXPECT_EQ(FirstTileOfShape(29, 0), 80);
    EXPECT_EQ(FirstTileOfShape(37, 0), 114);
    EXPECT_EQ(FirstTileOfShape(10, 0), -1);
    EXPECT_STREQ(GetTileName(31), "东风");
    EXPECT_STREQ(GetTileName(48), "菊");
    EXPECT_STREQ(GetTileName(38), "");
    EXPECT_STREQ(GetTileName(200), "");
    EXPECT_TRUE(IsFlowerTile(136, -1, -1, 0));
    EXPECT_TRUE(IsHonourTile(135, -1, -1, 0));
    EXPECT_FALSE(IsHonourTile(107, -1, -1, 0));
    // Only suited tiles qualify: 25 and 18 count, the honour 35 does not.
    EXPECT_EQ(IsShape258(25) + IsShape258(35) + IsShape258(18), 2);
    int counts[kShapeSlots] = {};
    counts[41] = 1;
    EXPECT_EQ(CanFlowerCounts(counts, 136, -1, -1, 0), CLAIM_FLOWER);
    EXPECT_EQ(CanFlowerCounts(counts, 137, -1, -1, 0), 0);  // not held
    EXPECT_EQ(CanFlowerCounts(counts, 108, -1, -1, 0), 0);  // not a flower
}

TEST(TileCodes, TilesWithoutShapeAreNeverCountedOrIndexed) {
    // Only id 3 has a shape, 3 % 9 + 1 = 4. The others map to -10, which as an index would fall
    // before the start of counts.
    const int hand[6] = {200, 999, -7, 152, 3, -1};
    int counts[kShapeSlots] = {};
    EXPECT_EQ(CountTileShapes(hand, 6, counts, 0), 1);
    EXPECT_EQ(counts[4], 1);
    int out[6];
    for (int tile : {200, 152, -1, 100000, -100000}) {
        EXPECT_EQ(CanPengCounts(counts, tile, -1, -1, 0), 0);
        EXPECT_EQ(CanGangCounts(counts, tile, -1, -1, 0), 0);
        EXPECT_EQ(CanChiCounts(counts, tile, -1, -1, 0), 0);
        EXPECT_EQ(CanFlowerCounts(counts, tile, -1, -1, 0), 0);
        EXPECT_EQ(CanPeng(hand, 6, tile, -1, -1, 0, out), 0);
        EXPECT_EQ(CanChi(hand, 6, tile, -1, -1, 0, out), 0);
    }
}

TEST(TileCodes, PengAmongHoles) {
    std::vector<int> hand(32, -1);
    hand[5] = 45;   // 1 of bamboo... 45 % 9 + 1 = 1, suit 1: shape 11
    hand[17] = 54;  // another 1 of bamboo
    hand[20] = 3;
    std::vector<int> out(32, 0);
    EXPECT_EQ(CanPeng(hand.data(), 32, 36, -1, -1, kGameFlags, out.data()), CLAIM_PENG);
    EXPECT_EQ(out[0], 45);
    EXPECT_EQ(out[1], 54);
    for (int i = 2; i < 32; ++i)
        EXPECT_EQ(out[i], -1);
    // Two matching tiles are enough for a peng but a gang needs three, and the refusal also wipes
    // what the peng left in out.
    EXPECT_EQ(CanMingGang(hand.data(), 32, 36, -1, -1, kGameFlags, out.data()), 0);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(out[i], -1);
}

TEST(TileCodes, ChiPairsInHandOrder) {
    // 2, 3, 5, 6 of bamboo against the 4 of bamboo.
    const int hand[6] = {Tile(12), Tile(13), -1, Tile(15), Tile(16), Tile(1)};
    int out[6];
    EXPECT_EQ(CanChi(hand, 6, Tile(14), -1, -1, kGameFlags, out), CLAIM_CHI);
    // The 4 completes 2-3-4, 3-4-5 and 4-5-6, so the held 3 and 5 each appear in two pairs.
    const int expected[6] = {Tile(12), Tile(13), Tile(13), Tile(15), Tile(15), Tile(16)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    // With room for one pair only, the first pair is kept.
    int small[2];
    EXPECT_EQ(CanChi(hand, 2, Tile(14), -1, -1, kGameFlags, small), CLAIM_CHI);
    EXPECT_EQ(small[0], Tile(12));
    EXPECT_EQ(small[1], Tile(13));
    // Chi switched off.
    EXPECT_EQ(CanChi(hand, 6, Tile(14), -1, -1, kGameFlags | OPT_NO_CHI, out), 0);
    for (int v : out)
        EXPECT_EQ(v, -1);
}

TEST(TileCodes, HonourRunsOnlyWithTheirBit) {
    const int hand[3] = {Tile(32), Tile(34), Tile(5)};
    int out[3];
    EXPECT_EQ(CanChi(hand, 3, Tile(31), -1, -1, 0, out), 0);
    // With the bit set, winds need not be neighbours: 31 goes with 32 and 34. Winds and dragons do
    // not mix, so 36 with 35 and 31 fails below.
    EXPECT_EQ(CanChi(hand, 3, Tile(31), -1, -1, OPT_HONOUR_RUNS, out), CLAIM_CHI);
    const int dragons[2] = {Tile(35), Tile(31)};
    EXPECT_EQ(CanChi(dragons, 2, Tile(36), -1, -1, OPT_HONOUR_RUNS, out), 0);
}

TEST(TileCodes, ConcealedGangTakesTheLowerShape) {
    // The dragons come first in the hand, so finding shape 25 shows that the search goes by shape
    // and not by hand order.
    std::vector<int> hand;
    for (int k = 0; k < 4; ++k)
        hand.push_back(112 + 7 * k);  // red dragon (shape 35)
    for (int k = 0; k < 4; ++k)
        hand.push_back(76 + 9 * k);  // 5 of dots (shape 25)
    hand.resize(32, -1);
    std::vector<int> out(32);
    EXPECT_EQ(FindAnGang(hand.data(), 32, -1, -1, kGameFlags, out.data()), CLAIM_GANG);
    EXPECT_EQ(out[0], 76);
    EXPECT_EQ(out[3], 103);
    EXPECT_EQ(out[4], -1);
    int counts[kShapeSlots] = {};
    CountTileShapes(hand.data(), 32, counts, 0);
    int shape = -1;
    EXPECT_EQ(FindQuadShape(counts, -1, -1, 0, &shape), CLAIM_GANG);
    EXPECT_EQ(shape, 25);
}

TEST(TileCodes, JokersBlockClaimsWithoutPlainUse) {
    const int joker = Tile(5);  // 5 of characters is wild
    // Ids 9 apart within a suit share a value, so the first three are further copies of the
    // joker's shape. Tile(7) repeats one id, which is enough because claims compare shapes.
    std::vector<int> hand = {joker + 9, joker + 18, joker + 27, Tile(7), Tile(7), Tile(7)};
    hand.resize(32, -1);
    std::vector<int> out(32);
    const std::uint32_t on = OPT_JOKERS;
    EXPECT_EQ(CanPeng(hand.data(), 32, joker, joker, -1, on, out.data()), 0);
    EXPECT_EQ(CanMingGang(hand.data(), 32, joker, joker, -1, on, out.data()), 0);
    EXPECT_EQ(CanPeng(hand.data(), 32, joker, joker, -1, on | OPT_JOKER_PLAIN, out.data()),
              CLAIM_PENG);
    EXPECT_EQ(CanMingGang(hand.data(), 32, Tile(7), joker, -1, on, out.data()), CLAIM_GANG);
    hand[6] = joker;  // four of the joker's shape
    int counts[kShapeSlots] = {};
    CountTileShapes(hand.data(), 32, counts, 0);
    counts[7] = 3;
    int shape = -1;
    EXPECT_EQ(FindQuadShape(counts, joker, -1, on, &shape), 0);
    EXPECT_EQ(FindQuadShape(counts, joker, -1, on | OPT_JOKER_PLAIN, &shape), CLAIM_GANG);
    EXPECT_EQ(shape, 5);
    // A second joker without a first one makes no shape wild.
    for (int s = 0; s < kShapeSlots; ++s)
        ASSERT_EQ(IsJokerShape(s, -1, joker, on), 0) << s;
    EXPECT_EQ(IsJokerShape(5, joker, -1, on), 1);
    EXPECT_EQ(IsJokerShape(5, joker, -1, 0), 0);
    int s1 = 0, s2 = 0;
    EXPECT_EQ(GetJokerShapes(joker, Tile(31), 0, &s1, &s2), 2);
    EXPECT_EQ(s1, 5);
    EXPECT_EQ(s2, 31);
    int c2 = 0;
    EXPECT_EQ(GetJokerCounts(counts, joker, Tile(7), on, &c2), 4);
    EXPECT_EQ(c2, 3);
    EXPECT_EQ(IsJokerStandInTile(114, joker, -1, on), 37);
}

TEST(TileCodes, PrepareCountsTakesJokersOutAndSubstitutes) {
    const int joker = Tile(5);
    auto counts = rules_test::Counts({5, 5, 37, 12});
    int shape = 0, c2 = -1;
    // The two jokers leave the counts before the white dragon moves to shape 5. In the other order
    // the dragon would be taken for a joker and c1 would be 3.
    int c1 = PrepareHuCounts(counts.data(), Tile(13), joker, -1, &shape,
                             OPT_JOKERS | OPT_SUBSTITUTE, 0, &c2);
    EXPECT_EQ(c1, 2);
    EXPECT_EQ(c2, 0);
    EXPECT_EQ(shape, 13);
    EXPECT_EQ(counts[5], 1);  // the white dragon now plays the joker's own shape
    EXPECT_EQ(counts[37], 0);
    EXPECT_EQ(counts[13], 1);
}

namespace {
// Moves ids 0 to 35 to suit 2, so id 0 becomes shape 2 * 10 + 1 = 21, the same as id 72; other ids
// keep their default suit.
int ShiftedSuit(int tile, std::uint32_t flags) {
    return tile >= 0 && tile < 36 ? 2 : DefaultTileSuit(tile, flags);
}
}  // namespace

TEST(TileCodes, InstalledCallbacksAnswerEveryLaterTest) {
    const TileCallbacks saved = GetTileCallbacks();
    TileCallbacks custom = DefaultTileCallbacks();
    custom.getTileSuit = ShiftedSuit;
    InstallTileCallbacks(custom);
    EXPECT_EQ(GetTileShape(0, 0), 21);
    EXPECT_EQ(IsSameShape(0, 72, 0), 1);
    // The callbacks are shared, so leaving them installed would change shapes for later tests in
    // the same run. A failed EXPECT does not end the test, so this line is still reached.
    InstallTileCallbacks(saved);
    EXPECT_EQ(GetTileShape(0, 0), 1);
}
