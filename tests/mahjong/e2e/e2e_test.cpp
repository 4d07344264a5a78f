// Hands played end to end: the table clients `tavo`, started by the local hall, connect through
// the proxy to the local game server on loopback, under the test's X display. The test follows
// each client through its play trace and drives it by real X input at the screen points the
// client reports: before each hand it closes the result dialog, presses start and switches
// auto-play on (the result switches it off). The seeded hands' settlements are the referee's,
// played in the test's process first (PlayDecks).
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "mahjong/wire/MahjongWire.h"
#include "tests/mahjong/e2e/PlayDecks.h"
#include "tests/mahjong/e2e/PlayTable.h"

namespace play_e2e {
namespace {

constexpr int kWaitMs = 120000;  // one step of a hand on a loaded machine, generously

// The trace is UTF-8; this file's plain literals are GBK.
std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

int UserOf(int chair) {
    return 1001 + chair;
}

// The rows the result dialog shows for a settlement: chair -> "SILVER两|SCORE分|STATE" (GBK
// texts arrive in the trace as UTF-8).
std::map<int, std::string> ExpectedRows(const SeededHand& hand, int thrower) {
    std::map<int, std::string> rows;
    for (int c = 0; c < 4; ++c) {
        const char8_t* state = u8"";
        if (c == hand.winner) {
            state = thrower < 0 ? u8"自摸" : u8"胡";
        } else if (c == thrower) {
            state = u8"放冲";
        }
        rows[c] = std::to_string(hand.silver[static_cast<std::size_t>(c)]) + Utf8(u8"两|") +
                  std::to_string(hand.score[static_cast<std::size_t>(c)]) + Utf8(u8"分|") +
                  Utf8(state);
    }
    return rows;
}

void Note(const char* what) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    static const double start = static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
    std::fprintf(stderr, "e2e %6.1f s: %s\n",
                 static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9 - start, what);
}

// Every client's result dialog at or after its index in `from` shows the settlement; the
// dialog lines' indices.
std::map<int, int> ExpectSettlement(PlayTable& t, const std::vector<int>& users,
                                    std::map<int, int> from, const SeededHand& hand, int thrower) {
    std::map<int, int> dialogs;
    for (int u : users) {
        const int at = t.WaitLine(u, "dialog result", from[u], kWaitMs);
        EXPECT_GE(at, 0) << u << "\n" << t.Dump();
        if (at < 0) continue;
        dialogs[u] = at;
        EXPECT_EQ(ResultRows(t.Trace(u), from[u]), ExpectedRows(hand, thrower)) << u;
    }
    return dialogs;
}

TEST(PlayE2e, FourClientsPlayTwoSeededHands) {
    const FourClientHands hands = MakeFourClientHands();
    ASSERT_FALSE(HasFailure());
    PlayTable t;
    TableSetup setup;
    setup.users = {1001, 1002, 1003, 1004};
    setup.deck = DeckFile(hands.first);
    setup.turnSeconds = 8;
    setup.claimSeconds = 5;
    ASSERT_TRUE(t.Start(setup)) << t.Dump();
    Note("four clients at the table");

    // The first hand: the banker throws its north wind, one chair claims the peng, another
    // wins on it.
    std::map<int, int> from;
    for (int u : setup.users) {
        ASSERT_TRUE(t.PressStart(u, 0)) << u << "\n" << t.Dump();
        from[u] = 0;
    }
    ASSERT_TRUE(t.SwitchAutoPlayOn(setup.users, from)) << t.Dump();
    Note("the first hand runs");
    std::map<int, int> dialogs = ExpectSettlement(t, setup.users, from, hands.first, hands.thrower);
    ASSERT_FALSE(HasFailure());
    // The claim race: whether the peng was claimed first or not, the win took the tile.
    for (int u : setup.users)
        EXPECT_LT(t.Trace(u).Find("notify 229185 "), 0) << u;
    Note("the first settlement");

    // The second hand: its banker gangs its four east winds, takes a tail tile and wins.
    t.SetDeck(DeckFile(hands.second));
    for (int u : setup.users) {
        from[u] = t.CloseResult(u, dialogs[u]);
        ASSERT_GE(from[u], 0) << u << "\n" << t.Dump();
        ASSERT_TRUE(t.PressStart(u, from[u])) << u << "\n" << t.Dump();
    }
    ASSERT_TRUE(t.SwitchAutoPlayOn(setup.users, from)) << t.Dump();
    Note("the second hand runs");
    ExpectSettlement(t, setup.users, from, hands.second, -1);
    const int banker = UserOf(hands.second.banker);
    for (int u : setup.users) {
        if (u == banker) continue;
        EXPECT_GE(t.Trace(u).Find("notify 229197 ", from[u]), 0) << u << "\n" << t.Dump();
    }
    Note("the second settlement");
}

}  // namespace
}  // namespace play_e2e
