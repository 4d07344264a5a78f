// The seeded hands of the end-to-end tests played against the referee in the test's process:
// each deck deals what its hand needs, and each move the clients will make is carried out.
#include <gtest/gtest.h>

#include "tests/mahjong/e2e/PlayDecks.h"

namespace {

TEST(PlayDecks, TheFourClientHandsPlayAsLaidOut) {
    const play_e2e::FourClientHands hands = play_e2e::MakeFourClientHands();
    EXPECT_EQ(hands.first.winner, hands.winner);
    EXPECT_GT(hands.first.score[hands.winner], 0);
    EXPECT_LT(hands.first.score[hands.thrower], 0);
    EXPECT_EQ(hands.second.winner, hands.second.banker);
    EXPECT_GT(hands.second.score[hands.second.banker], 0);
}

TEST(PlayDecks, ThePersonsHandPlaysAsLaidOut) {
    const play_e2e::SeededHand hand = play_e2e::MakePersonHand();
    EXPECT_EQ(hand.banker, 0);
    EXPECT_EQ(hand.winner, 0);
    EXPECT_GT(hand.score[0], 0);
}

// The claims the person makes by mouse: each hand ends with the person's win, which everyone
// pays, the thrower (of the chi's discard, of the robbed gang) no less than any other.
TEST(PlayDecks, TheClaimHandsPlayAsLaidOut) {
    struct Case {
        const char* name;
        play_e2e::SeededHand (*make)();
        int banker;
        int payer;  // the thrower, -1 for none
    };
    const Case cases[] = {
        {"chi", play_e2e::MakeChiHand, 0, 3},
        {"robbed gang", play_e2e::MakeRobbedGangHand, 0, 3},
        {"discard pile", play_e2e::MakeDiscardPileHand, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const play_e2e::SeededHand hand = c.make();
        EXPECT_EQ(hand.banker, c.banker);
        EXPECT_EQ(hand.winner, 0);
        EXPECT_GT(hand.score[0], 0);
        for (int chair = 1; chair < 4; ++chair) {
            EXPECT_LT(hand.score[chair], 0) << chair;
            if (c.payer >= 0 && chair != c.payer) {
                EXPECT_LE(hand.score[c.payer], hand.score[chair]) << chair;
            }
        }
    }
}

}  // namespace
