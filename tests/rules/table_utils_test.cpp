/*
 * Holds the table helpers to numbers worked out by hand, with edge inputs such as negatives, huge
 * scores and wall positions past a wrap. The clock and the log sink are shared by the whole
 * library, so a test that sets one also undoes it: FixedClock restores the system clock when it
 * goes out of scope, and the log test clears its sink itself.
 */
#include "rules/TableUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "rules/RulesEnv.h"
#include "rules_test_util.h"

using namespace rules;

TEST(TableUtils, LevelTable) {
    // The unit scales the thresholds: level 1 begins at 10 for unit 1 and at 100 for unit 10, so
    // 99 there is still level 0.
    struct Case {
        int score, unit, level;
    } cases[] = {{9, 1, 0},  {10, 1, 1},  {86640, 1, 19}, {1000, 10, 4}, {0, 1, 0},
                 {-5, 1, 0}, {99, 10, 0}, {100, 10, 1},   {2140, 1, 10}, {2000000000, 100000, 14}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetLevel(c.score, c.unit), c.level) << c.score << " / " << c.unit;
    }
    // The smaller value decides: 50 gives level 3, and 500 does not raise it.
    const int values[2] = {500, 50};
    EXPECT_EQ(GetLevelValueOfMinimum(values, 0, 2, 1), 3);
}

TEST(TableUtils, ScoreFactor) {
    const int a[1] = {250}, b[1] = {80}, c[3] = {900, 450, 1600};
    EXPECT_EQ(GetScoreFactor(a, 25, 1), 6);
    EXPECT_EQ(GetScoreFactor(b, 0, 1), 1);
    EXPECT_EQ(GetScoreFactor(c, 0, 3), 4);  // minimum 450: 2^floor(log2 4)
    const int huge[1] = {0x7FFFFFFF};
    EXPECT_EQ(GetScoreFactor(huge, 2000000000, 1), 0x7FFFFFFF);  // saturates, no overflow
    EXPECT_EQ(FloorLog2(1), 0u);
    EXPECT_EQ(FloorLog2(8), 3u);
    EXPECT_EQ(PowerOfTwo(0), 1u);
    EXPECT_EQ(PowerOfTwo(5), 32u);
}

TEST(TableUtils, WallTailIndex) {
    // Tiles leave the tail in stacks of two, lower position first. From start 10 an even count k
    // gives 10 - 2 - k and an odd one 10 - k, so 0 to 3 give 8, 9, 6, 7. A skipped position still
    // uses up a count, which then goes from 0 to 2. For start 0 and count 300, -302 plus three
    // walls of 136 is 106.
    struct Case {
        int start, skip, total, tailCount;
        int position, tailAfter, skipped;
    } cases[] = {
        {10, -1, 136, 0, 8, 1, 0},      {10, -1, 136, 1, 9, 2, 0},  {10, -1, 136, 2, 6, 3, 0},
        {10, -1, 136, 3, 7, 4, 0},      {1, -1, 136, 0, 135, 1, 0}, {10, 8, 136, 0, 9, 2, 1},
        {1, 135, 136, 0, 0, 2, 1},       // stepping over the last position wraps to 0
        {0, -1, 136, 300, 106, 301, 0},  // far beyond one wrap: still a wall position
    };
    for (const Case& c : cases) {
        int count = c.tailCount, skipped = -1;
        const int position = GetWallTailIndex(c.start, c.skip, c.total, &count, &skipped);
        EXPECT_EQ(position, c.position) << c.start << " " << c.tailCount;
        EXPECT_EQ(count, c.tailAfter);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_GE(position, 0);
        EXPECT_LT(position, c.total);
    }
}

TEST(TableUtils, RandomDrawsFollowTheClock) {
    rules_test::FixedClock clock;
    EXPECT_EQ(RandomRange(3, 3), 3);
    const int a = RandomInt(1000);
    EXPECT_EQ(RandomInt(1000), a);  // same second, same draw
    int d1, d2, e1, e2;
    ThrowDice(&d1, &d2, 0);
    ThrowDice(&e1, &e2, 1);
    for (int d : {d1, d2, e1, e2}) {
        EXPECT_GE(d, 1);
        EXPECT_LE(d, 6);
    }
    std::vector<std::uint32_t> first = {999};
    RandomPermutation(first, 136, 7);
    ASSERT_EQ(first.size(), 137u);
    EXPECT_EQ(first.back(), 999u);  // what was there moves behind
    // Sorted, the front 136 entries must read 0 to 135, so no number is missing or drawn twice.
    std::vector<std::uint32_t> sorted(first.begin(), first.end() - 1);
    std::sort(sorted.begin(), sorted.end());
    for (std::uint32_t i = 0; i < 136; ++i)
        ASSERT_EQ(sorted[i], i);
    std::vector<std::uint32_t> again;
    RandomPermutation(again, 136, 7);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), first.begin()));
    clock.SetSeconds(1700000001);
    std::vector<std::uint32_t> later;
    RandomPermutation(later, 136, 7);
    EXPECT_FALSE(std::equal(later.begin(), later.end(), first.begin()));
}

TEST(TableUtils, ElapsedTime) {
    rules_test::FixedClock clock(1700000000, 5000);
    std::uint32_t s = 9, m = 9;
    EXPECT_EQ(GetElapsedTime(0, &s, &m, 60000), 0);
    EXPECT_EQ(s + m, 0u);
    clock.Advance(125000);
    // The outputs are two totals, not parts of one time: 125000 ms read as 125 seconds and as 2
    // whole minutes. The limit is compared with the seconds, so 60000 lets them through and 100
    // does not.
    EXPECT_EQ(GetElapsedTime(5000, &s, &m, 60000), 1);
    EXPECT_EQ(s, 125u);
    EXPECT_EQ(m, 2u);
    EXPECT_EQ(GetElapsedTime(5000, &s, &m, 100), 1);
    EXPECT_EQ(s, 0u);  // beyond the limit reads as 0
}

TEST(TableUtils, IntArrays) {
    const int a[5] = {3, -1, 7, 3, -1};
    const int b[4] = {7, -1, 3, -1};
    EXPECT_EQ(CountValidInts(a, 5), 3);
    // The sum includes the -1 entries, 3 - 1 + 7 + 3 - 1 = 11, while the count, distinct and
    // contains checks treat -1 as an empty slot.
    EXPECT_EQ(SumInts(a, 5), 11);
    EXPECT_EQ(AreIntsDistinct(a, 5), 0);
    EXPECT_EQ(AreIntsDistinct(b, 4), 1);
    EXPECT_EQ(ContainsInt(a, 5, 7), 1);
    EXPECT_EQ(ContainsInt(a, 5, -1), 0);
    EXPECT_EQ(ContainsAllInts(a, 5, b, 4), 1);
    EXPECT_EQ(AreIntSetsEqual(a, 5, b, 4), 0);  // sizes differ
    int r[4] = {1, 2, 3, 4};
    ResetFourInts(r);
    EXPECT_EQ(CountValidInts(r, 4), 0);
    const std::uint32_t bits[3] = {0x6, 0x4, 0x4004};
    EXPECT_EQ(AllHaveBit4(bits, 3), 1);
    EXPECT_EQ(AllHaveBit2(bits, 3), 0);
    EXPECT_EQ(AnyHasBits(bits, 3, 0x4004), 1);
    EXPECT_EQ(AllHaveBits(bits, 0, 0x1), 1);
}

TEST(TableUtils, LevelNameLookupStaysInItsField) {
    LevelNameMap map;
    LevelNameRecord rec;
    std::memcpy(rec.text, "abcdefghijklmnopqrstuvwxyz01234", 31);  // 31 characters
    map[5] = rec;
    char field[16];
    // The filling shows that the lookup writes its own terminator.
    std::memset(field, 'X', sizeof field);
    LookupMapString(&map, 5, field, sizeof field);
    EXPECT_STREQ(field, "abcdefghijklmno");  // cut to the 16-byte field
    LookupMapString(&map, 6, field, sizeof field);
    EXPECT_STREQ(field, "");
}

TEST(TableUtils, RandomIdAndLogSink) {
    char id[32] = {};
    EXPECT_EQ(MakeRandomId(id), 1);
    EXPECT_EQ(std::strlen(id), 30u);
    EXPECT_EQ(std::strspn(id, "0123456789abcdef"), 30u);
    EXPECT_EQ(MakeRandomId(id), 0);
    std::vector<std::string> lines;
    SetLogSink([&](const char* line) { lines.emplace_back(line); });
    LogPrintf("x=%d", 5);
    std::string longText(5000, 'a');
    LogPrintf("%s", longText.c_str());
    // The sink holds a reference to lines, so it must be removed before lines is destroyed.
    SetLogSink(nullptr);
    LogPrintf("dropped");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "x=5");
    EXPECT_EQ(lines[1].size(), 4095u);
}
