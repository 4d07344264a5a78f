// Robots play whole hands through the referee: four robots, a hundred seeded hands, every hand to
// its end with a settlement that sums to zero, and no robot move refused.
#include <gtest/gtest.h>

#include "MahjongTestSupport.h"
#include "rules/GameRecords.h"
#include "tools/devserver/mahjong/MahjongRobot.h"

using namespace mjtest;

TEST(MahjongRobots, FourRobotsPlayAHundredSeededHandsToTheEnd) {
    TableSetup setup;
    setup.options.robotChairs = 0xF;
    setup.options.robotDelayMs = 0;
    setup.options.seed = 20240613;
    CTableHarness h(setup);
    int wins = 0, draws = 0;
    h.table->onHandEnd = [&](const mjwire::Bytes& record) {
        rules::GameEndRecord end;
        rules::ChairResult results[4];
        std::string error;
        ASSERT_TRUE(rules::DecodeGameEnd(record.data(), record.size(), end, results, &error))
            << error;
        int sum = 0;
        for (int c = 0; c < 4; ++c)
            sum += end.totalScoreChange[c];
        EXPECT_EQ(sum, 0);
        if (end.winCount > 0) {
            ++wins;
            EXPECT_GT(end.totalScoreChange[end.winChair], 0);
        } else {
            ++draws;
            EXPECT_EQ(end.endFlags & rules::END_DRAW, rules::END_DRAW);
        }
    };
    std::uint32_t handStart = h.clock.Now();
    int hands = 0;
    while (h.table->HandsPlayed() < 100) {
        h.Advance(100);
        if (h.table->HandsPlayed() != hands) {
            hands = h.table->HandsPlayed();
            handStart = h.clock.Now();
        }
        // A hand of robots that never waits out a clock takes no time at all; one that waits
        // for every claim window still ends well within ten minutes.
        ASSERT_LT(h.clock.Now() - handStart, 600000u) << "hand " << hands + 1 << " is stuck";
    }
    EXPECT_EQ(wins + draws, 100);
    EXPECT_GT(wins, 20);
    EXPECT_FALSE(h.out.Logged("refused")) << h.out.log.front();
    EXPECT_TRUE(h.out.pushes.empty());  // robots get no pushes
}

namespace {

std::vector<int> Counts(std::initializer_list<int> shapes) {
    std::vector<int> c(rules::kShapeSlots, 0);
    for (int s : shapes)
        ++c[static_cast<std::size_t>(s)];
    return c;
}

}  // namespace

// The robots' measure of a hand: tiles missing to be ready (-1 complete, 0 ready).
TEST(MahjongRobots, ShantenOfHands) {
    struct Case {
        std::vector<int> counts;
        int melds;
        int shanten;
    };
    const Case cases[] = {
        {Counts({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 11, 21, 21}), 0, -1},  // complete
        {Counts({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 11, 21}), 0, 0},       // waits on 21
        {Counts({1, 1, 3, 3, 5, 5, 7, 7, 11, 11, 21, 21, 31}), 0, 0},      // seven pairs
        {Counts({1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34}), 0, 6},
        {Counts({2, 3, 4, 31, 31}), 3, -1},  // three melds laid out
        {Counts({2, 3, 31, 31}), 3, 0},
        {Counts({31, 31, 31, 32, 32, 33, 33, 34, 35, 36, 37, 1, 9}), 0, 3},  // as pairs
    };
    for (const Case& c : cases) {
        EXPECT_EQ(robot::Shanten(c.counts.data(), c.melds), c.shanten);
    }
}
