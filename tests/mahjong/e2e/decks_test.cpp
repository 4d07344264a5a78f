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

}  // namespace
