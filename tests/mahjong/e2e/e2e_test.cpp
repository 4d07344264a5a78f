// Hands played end to end: the table clients `tavo`, started by the local hall, connect through
// the proxy to the local game server on loopback, under the test's X display. The test follows
// each client through its play trace and drives it by real X input at the screen points the
// client reports: before each hand it closes the result dialog, presses start and switches
// auto-play on (the result switches it off). The seeded hands' settlements are the referee's,
// played in the test's process first (PlayDecks).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include <signal.h>

#include "mahjong/wire/MahjongWire.h"
#include "rules/GameRecords.h"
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

// The server's settlement of a hand (its `settlement` command): the winner, the thrower, each
// chair's score and silver change.
struct Settlement {
    int winner = -1, from = -1;
    std::array<int, 4> score{}, silver{};
    bool valid = false;
};

Settlement ServerSettlement(PlayTable& t, int hand) {
    const std::string answer = t.ServerCommand("settlement 0 " + std::to_string(hand));
    Settlement s;
    s.valid =
        std::sscanf(answer.c_str(), "ok winner %d from %d score %d %d %d %d silver %d %d %d %d",
                    &s.winner, &s.from, &s.score[0], &s.score[1], &s.score[2], &s.score[3],
                    &s.silver[0], &s.silver[1], &s.silver[2], &s.silver[3]) == 10;
    return s;
}

// The silver and score a result row shows ("SILVER两|SCORE分|").
std::string Figures(const std::string& row) {
    const auto first = row.find('|');
    const auto second = first == std::string::npos ? first : row.find('|', first + 1);
    return second == std::string::npos ? row : row.substr(0, second + 1);
}

// A result dialog's rows against the server's settlement: every chair's silver and score, and
// the winner's state (the other states may name a drawn hand's ready hands or the one
// answerable for the win).
void ExpectSettled(const std::map<int, std::string>& rows, const Settlement& s) {
    ASSERT_TRUE(s.valid);
    SeededHand hand;
    hand.winner = s.winner;
    hand.score = s.score;
    hand.silver = s.silver;
    const std::map<int, std::string> expected = ExpectedRows(hand, s.from);
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& [chair, row] : rows) {
        SCOPED_TRACE(chair);
        const std::string& wanted = expected.at(chair);
        if (chair == s.winner) {
            EXPECT_EQ(row, wanted);
        } else {
            EXPECT_EQ(Figures(row), Figures(wanted));
        }
    }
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

// ---- A person by mouse ----

// The own standing tiles of a view that have a shape.
std::vector<std::pair<int, Point>> TilesOfShape(const std::string& view, int shape) {
    std::vector<std::pair<int, Point>> found;
    for (const auto& tile : ViewTiles(view))
        if (Shape(tile.first) == shape) found.push_back(tile);
    return found;
}

// Clicks a standing tile of the shape (once the own caught tile shows, when `caught`: the own
// turn after a catch) until a view from the click on is accepted (told the view and how many
// tiles of the shape stood before); the click is made again when it came before the turn. The
// index of the accepted view, or -1.
int ClickTileUntil(PlayTable& t, int user, int shape, int from, bool caught,
                   const std::function<bool(const std::string&, std::size_t)>& accept) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string view = t.WaitView(
            user,
            [&](const std::string& v) {
                return !TilesOfShape(v, shape).empty() &&
                       (!caught || v.find(" caught=1 ") != std::string::npos);
            },
            from, kWaitMs);
        if (view.empty()) return -1;
        const std::size_t before = TilesOfShape(view, shape).size();
        const int seen = static_cast<int>(t.Trace(user).Lines().size());
        t.Click(user, TilesOfShape(view, shape).front().second);
        if (!t.WaitView(
                  user, [&](const std::string& v) { return accept(v, before); }, seen, 4000)
                 .empty())
            return static_cast<int>(t.Trace(user).Lines().size()) - 1;
        from = seen;
    }
    return -1;
}

// Clicks a standing tile of the shape until the table shows one fewer (it was thrown); the
// index of the view that shows it, or -1.
int ThrowByMouse(PlayTable& t, int user, int shape, int from, bool caught = false) {
    return ClickTileUntil(
        t, user, shape, from, caught, [&](const std::string& v, std::size_t before) {
            return v.find(" tiles=") != std::string::npos && TilesOfShape(v, shape).size() < before;
        });
}

// The index of the trace's last view line, the table as the client shows it now (a view line is
// written only when the table changed), or -1.
int LastView(const ClientTrace& trace) {
    int last = -1;
    for (int i = trace.Find("view "); i >= 0; i = trace.Find("view ", i + 1))
        last = i;
    return last;
}

// Clicks an operation button once it is enabled, until the trace from the click on shows
// `done`; the index of the last view line then (a later wait from it sees the table as the
// button left it, even when nothing changes again), or -1.
int PressByMouse(PlayTable& t, int user, const std::string& button, int from,
                 const std::function<bool(int seen)>& done) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string view = t.WaitView(
            user,
            [&](const std::string& v) {
                const Point p = ViewPoint(v, button);
                return p.valid && p.enabled;
            },
            from, kWaitMs);
        if (view.empty()) return -1;
        const int seen = static_cast<int>(t.Trace(user).Lines().size());
        t.Click(user, ViewPoint(view, button));
        if (t.Until([&] { return done(seen); }, 4000)) return LastView(t.Trace(user));
        from = seen;
    }
    return -1;
}

TEST(PlayE2e, APersonWinsByMouseThenPlaysADrawnHandOnAutoPlay) {
    const SeededHand hand = MakePersonHand();
    ASSERT_FALSE(HasFailure());
    PlayTable t;
    TableSetup setup;
    setup.users = {1001};
    setup.robotChairs = "1,2,3";
    setup.deck = DeckFile(hand);
    setup.turnSeconds = 8;
    setup.claimSeconds = 5;
    ASSERT_TRUE(t.Start(setup)) << t.Dump();
    ASSERT_TRUE(t.PressStart(1001, 0)) << t.Dump();
    const int started = t.WaitLine(1001, "notify 211040 ", 0, kWaitMs);
    ASSERT_GE(started, 0) << t.Dump();
    Note("the person's hand runs");

    // The north wind thrown by a click on it.
    int at = ThrowByMouse(t, 1001, kNorth, started);
    ASSERT_GE(at, 0) << t.Dump();
    // The east wind of the robot after the person: peng (its two east winds lie down).
    at = PressByMouse(t, 1001, "peng", at, [&](int seen) {
        return !t.WaitView(
                     1001,
                     [](const std::string& v) {
                         return v.find(" tiles=") != std::string::npos &&
                                TilesOfShape(v, kEast).empty();
                     },
                     seen, 0)
                    .empty();
    });
    ASSERT_GE(at, 0) << t.Dump();
    // The west wind thrown, then the win on the south wind.
    at = ThrowByMouse(t, 1001, kWest, at);
    ASSERT_GE(at, 0) << t.Dump();
    ASSERT_GE(
        PressByMouse(t, 1001, "hu", at,
                     [&](int seen) { return t.Trace(1001).Find("dialog result", seen) >= 0; }),
        0)
        << t.Dump();
    const int dialog = t.WaitLine(1001, "dialog result", at, kWaitMs);
    ASSERT_GE(dialog, 0) << t.Dump();
    EXPECT_EQ(ResultRows(t.Trace(1001), at), ExpectedRows(hand, 3)) << t.Dump();
    Note("the person won");

    // A hand the server deals by its seed, played on auto-play to its end.
    t.SetDeck("[Card]\nMade=0\n");
    const int second = t.StartHandOnAutoPlay(1001, dialog);
    ASSERT_GE(second, 0) << t.Dump();
    const int result = t.WaitLine(1001, "notify 211080 ", second, 300000);
    ASSERT_GE(result, 0) << t.Dump();
    ASSERT_GE(t.WaitLine(1001, "dialog result", result, kWaitMs), 0) << t.Dump();
    const int winner = std::atoi(
        t.Trace(1001)
            .Lines()[static_cast<std::size_t>(result)]
            .substr(t.Trace(1001).Lines()[static_cast<std::size_t>(result)].rfind(' ') + 1)
            .c_str());
    const std::map<int, std::string> rows = ResultRows(t.Trace(1001), result);
    ASSERT_EQ(rows.size(), 4u) << t.Dump();
    int sum = 0;
    for (const auto& [chair, row] : rows) {
        sum += std::atoi(row.substr(row.find('|') + 1).c_str());
        const bool won = row.find(Utf8(u8"|胡")) != std::string::npos ||
                         row.find(Utf8(u8"|自摸")) != std::string::npos;
        EXPECT_EQ(won, chair == winner) << row;
    }
    EXPECT_EQ(sum, 0) << t.Dump();
    // What the dialog shows is what the server settled.
    ExpectSettled(rows, ServerSettlement(t, 2));
    Note("the drawn hand ended");
}

// ---- Claims auto-play never makes, by mouse ----

// The person's seeded hand against robots (the turn time given): the tools and the client
// started, start pressed; the index of the hand's start line, -1 on failure.
int StartPersonHand(PlayTable& t, const SeededHand& hand, int turnSeconds = 8) {
    TableSetup setup;
    setup.users = {1001};
    setup.robotChairs = "1,2,3";
    setup.deck = DeckFile(hand);
    setup.turnSeconds = turnSeconds;
    setup.claimSeconds = 8;
    if (!t.Start(setup) || !t.PressStart(1001, 0)) return -1;
    return t.WaitLine(1001, "notify 211040 ", 0, kWaitMs);
}

// The person's result dialog after `from` shows the seeded hand's settlement, which is the
// server's: the person won, paid by the thrower (-1: by everyone).
void ExpectPersonWon(PlayTable& t, const SeededHand& hand, int thrower, int from) {
    ASSERT_GE(t.WaitLine(1001, "dialog result", from, kWaitMs), 0) << t.Dump();
    const std::map<int, std::string> rows = ResultRows(t.Trace(1001), from);
    EXPECT_EQ(rows, ExpectedRows(hand, thrower)) << t.Dump();
    const Settlement s = ServerSettlement(t, 1);
    EXPECT_EQ(s.winner, 0);
    EXPECT_EQ(s.from, thrower);
    ExpectSettled(rows, s);
}

// Presses the win button once it is enabled, until the result dialog shows.
int WinByMouse(PlayTable& t, int from) {
    return PressByMouse(t, 1001, "hu", from,
                        [&](int seen) { return t.Trace(1001).Find("dialog result", seen) >= 0; });
}

TEST(PlayE2eClaims, APersonChisByMouseThenWinsOnADiscard) {
    const SeededHand hand = MakeChiHand();
    ASSERT_FALSE(HasFailure());
    PlayTable t;
    const int started = StartPersonHand(t, hand);
    ASSERT_GE(started, 0) << t.Dump();
    // The red dragon thrown; the 5 of characters of the robot before the person: chi, then
    // clicks on the 4 and the 6 pick the run (each click raises a tile, the second makes the
    // chi: clicked again, a tile would go down, so neither is clicked twice).
    int at = ThrowByMouse(t, 1001, 35, started);
    ASSERT_GE(at, 0) << t.Dump();
    at = PressByMouse(t, 1001, "chi", at, [&](int seen) {
        return !t.WaitView(
                     1001,
                     [](const std::string& v) { return v.find(" input=3 ") != std::string::npos; },
                     seen, 0)
                    .empty();
    });
    ASSERT_GE(at, 0) << t.Dump();
    const std::string choosing = t.Trace(1001).Lines()[static_cast<std::size_t>(at)];
    ASSERT_EQ(TilesOfShape(choosing, 4).size(), 1u) << choosing;
    ASSERT_EQ(TilesOfShape(choosing, 6).size(), 1u) << choosing;
    ASSERT_TRUE(t.Click(1001, TilesOfShape(choosing, 4).front().second));
    ASSERT_TRUE(t.Click(1001, TilesOfShape(choosing, 6).front().second));
    ASSERT_FALSE(t.WaitView(
                      1001,
                      [](const std::string& v) {
                          return v.find(" tiles=") != std::string::npos &&
                                 TilesOfShape(v, 4).empty() && TilesOfShape(v, 6).empty();
                      },
                      at, kWaitMs)
                     .empty())
        << t.Dump();
    at = LastView(t.Trace(1001));
    at = ThrowByMouse(t, 1001, 36, at);
    ASSERT_GE(at, 0) << t.Dump();
    // The north wind the robot after the person throws completes the person's hand.
    ASSERT_GE(WinByMouse(t, at), 0) << t.Dump();
    ExpectPersonWon(t, hand, 3, at);
    Note("the person won after its chi");
}

TEST(PlayE2eClaims, APersonRobsAnAddedGangByMouse) {
    const SeededHand hand = MakeRobbedGangHand();
    ASSERT_FALSE(HasFailure());
    PlayTable t;
    const int started = StartPersonHand(t, hand);
    ASSERT_GE(started, 0) << t.Dump();
    // The 5 of characters the robot after the person pengs; the south wind the person catches.
    int at = ThrowByMouse(t, 1001, 5, started);
    ASSERT_GE(at, 0) << t.Dump();
    at = ThrowByMouse(t, 1001, kSouth, at, true);
    ASSERT_GE(at, 0) << t.Dump();
    // That robot adds the fourth 5 to its peng: the person wins on it.
    ASSERT_GE(WinByMouse(t, at), 0) << t.Dump();
    EXPECT_GE(t.Trace(1001).Find("notify 229180 GN_GANG_CLAIMED chair 3 code 2", at), 0)
        << t.Dump();
    ExpectPersonWon(t, hand, 3, at);
    Note("the person robbed the gang");
}

TEST(PlayE2eClaims, APersonDeclaresTheDiscardPileWinByMouse) {
    const SeededHand hand = MakeDiscardPileHand();
    ASSERT_FALSE(HasFailure());
    PlayTable t;
    const int started = StartPersonHand(t, hand);
    ASSERT_GE(started, 0) << t.Dump();
    // Nine honours thrown, each on the own turn.
    const std::vector<int> throws = DiscardPileThrows();
    int at = started;
    for (std::size_t k = 0; k + 1 < throws.size(); ++k) {
        at = ThrowByMouse(t, 1001, throws[k], at, k > 0);
        ASSERT_GE(at, 0) << k << "\n" << t.Dump();
    }
    // The tenth is answered with the question; the person declares the win.
    at = ClickTileUntil(t, 1001, throws.back(), at, true, [](const std::string& v, std::size_t) {
        const Point yes = ViewPoint(v, "tanghuyes");
        return yes.valid && yes.enabled;
    });
    ASSERT_GE(at, 0) << t.Dump();
    ASSERT_GE(
        PressByMouse(t, 1001, "tanghuyes", at,
                     [&](int seen) { return t.Trace(1001).Find("dialog result", seen) >= 0; }),
        0)
        << t.Dump();
    ExpectPersonWon(t, hand, -1, at);
    Note("the person declared the discard-pile win");
}

// ---- Faults: one client and three robots ----

// One client on auto-play against robots, its hand running; the index of its start line.
int StartFaultTable(PlayTable& t) {
    TableSetup setup;
    setup.users = {1001};
    setup.robotChairs = "1,2,3";
    if (!t.Start(setup)) return -1;
    return t.StartHandOnAutoPlay(1001, 0);
}

// The number of lines of the trace at or after `from` that start with prefix.
int CountLines(const ClientTrace& trace, const std::string& prefix, int from) {
    int n = 0;
    for (int i = trace.Find(prefix, from); i >= 0; i = trace.Find(prefix, i + 1))
        ++n;
    return n;
}

// The client resynchronises after its waited request timed out, and the hand goes on: further
// tiles are thrown, or it ends.
void ExpectResyncAndHandGoesOn(PlayTable& t, int from) {
    const int rebuilt = t.WaitLine(1001, "rebuilt", from, kWaitMs);
    ASSERT_GE(rebuilt, 0) << t.Dump();
    EXPECT_TRUE(t.Until(
        [&] {
            return CountLines(t.Trace(1001), "notify 221170 ", rebuilt) >= 2 ||
                   t.Trace(1001).Find("notify 211080 ", rebuilt) >= 0;
        },
        kWaitMs))
        << t.Dump();
}

TEST(PlayE2eFaults, AReplyPastTheTimeOutMakesTheClientResynchronise) {
    PlayTable t;
    const int started = StartFaultTable(t);
    ASSERT_GE(started, 0) << t.Dump();
    // The client's next catch is answered after its 10 s time-out.
    ASSERT_EQ(t.ServerCommand("fault " + std::to_string(mjwire::GR_CATCH_TILE) + " delay 11000"),
              "ok");
    ExpectResyncAndHandGoesOn(t, started);
    EXPECT_NE(t.ClientLog().find("table resynchronised at try 1"), std::string::npos);
    Note("the late reply");
}

TEST(PlayE2eFaults, ALostNotificationIsMendedByTheNextLateReply) {
    PlayTable t;
    const int started = StartFaultTable(t);
    ASSERT_GE(started, 0) << t.Dump();
    // The next thrown tile never reaches the client; nothing but a failed request makes it
    // resynchronise, which the late catch reply then does.
    ASSERT_EQ(
        t.ServerCommand("game-fault drop-push:" + std::to_string(mjwire::GN_TILE_THROWN) + ":0"),
        "ok");
    ASSERT_EQ(t.ServerCommand("fault " + std::to_string(mjwire::GR_CATCH_TILE) + " delay 11000"),
              "ok");
    ExpectResyncAndHandGoesOn(t, started);
    Note("the lost notification");
}

TEST(PlayE2eFaults, ADroppedConnectionIsToldAndReportedToTheHall) {
    PlayTable t;
    const int started = StartFaultTable(t);
    ASSERT_GE(started, 0) << t.Dump();
    ASSERT_GE(t.WaitLine(1001, "notify 221170 ", started, kWaitMs), 0) << t.Dump();
    ASSERT_EQ(t.ServerCommand("disconnect 1001"), "ok");
    // The client tells the player (its box closes the table when its count-down ends) and
    // sends the hall its exit record.
    const std::string exit = t.WaitHall("exit 1001 ", kWaitMs);
    EXPECT_NE(exit.find(" disconnected=1"), std::string::npos) << t.Dump();
    EXPECT_NE(exit.find(" user=1001 table=0 chair=0"), std::string::npos) << exit;
    EXPECT_NE(t.ClientLog().find("message box: 断线了！请尽快重入房间续玩。"), std::string::npos)
        << t.Dump();
    EXPECT_FALSE(t.WaitHall("client-ended 1001", kWaitMs).empty());
    Note("the dropped connection");
}

TEST(PlayE2eFaults, ALookerEntersARunningHand) {
    PlayTable t;
    const int started = StartFaultTable(t);
    ASSERT_GE(started, 0) << t.Dump();
    ASSERT_GE(t.WaitLine(1001, "notify 221170 ", started, kWaitMs), 0) << t.Dump();
    ASSERT_TRUE(t.StartLooker(1005)) << t.Dump();
    // The looker's table is the running hand's, and follows it.
    const int rebuilt = t.WaitLine(1005, "rebuilt", 0, kWaitMs);
    ASSERT_GE(rebuilt, 0) << t.Dump();
    ASSERT_TRUE(t.Until(
        [&] {
            return CountLines(t.Trace(1005), "notify 221170 GN_TILE_THROWN chair 1", rebuilt) >= 2;
        },
        kWaitMs))
        << t.Dump();
    // Every robot's throw the looker saw, the player saw too (its trace may come a little later).
    for (int i = t.Trace(1005).Find("notify 221170 ", rebuilt); i >= 0;
         i = t.Trace(1005).Find("notify 221170 ", i + 1)) {
        const std::string line = t.Trace(1005).Lines()[static_cast<std::size_t>(i)];
        if (line.find(" chair 0 ") != std::string::npos) continue;
        EXPECT_TRUE(t.Until([&] { return t.Trace(1001).Find(line, started) >= 0; }, kWaitMs))
            << line;
    }
    Note("the looker");
}

// ---- A misbehaving server ----

// The start data of a hand: every chair 13 tiles, the own ones first, first + step, ...
mjwire::Bytes StartBytes(int hand, int first, int step) {
    rules::StartData start{};
    start.header.handNumber = hand;
    start.header.lastBanker = start.header.jokerIndex = start.header.faceUpTile = -1;
    start.header.jokerId = start.header.jokerId2 = -1;
    start.header.status = 1;
    for (int c = 0; c < 4; ++c) {
        start.handCount[c] = 13;
        for (int& id : start.flowers[c])
            id = -1;
    }
    for (int i = 0; i < rules::kHandSlots; ++i)
        start.handIds[i] = i < 13 ? first + step * i : -1;
    start.tailTiles[0] = start.tailTiles[1] = -1;
    mjwire::Bytes bytes(rules::kStartDataSize);
    rules::EncodeStartData(start, bytes.data());
    return bytes;
}

// Bodies a misbehaving server might push mid-hand, from a fixed seed: the notifications the
// table takes, as they are, with a chair of no table or a tile of no game written into a word,
// cut short, extended, with a bit flipped, or random bytes. Among them are moves never made
// (pengs and gangs on tiles never thrown, throws out of turn), a start mid-hand, a hand sync of
// 32 tiles for the own chair and answers to leave votes nobody asked.
std::vector<std::pair<int, mjwire::Bytes>> MutatedPushes(int count, unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    mjwire::ClaimBody claim;
    claim.header = {1002, 101, 0, 1};
    claim.chair = 2;
    claim.tile = 40;
    claim.tiles[0] = 41;
    claim.tiles[1] = 42;
    mjwire::HandSyncNotice sync;
    sync.userId = 1001;
    for (int i = 0; i < mjwire::kMaxSyncTiles; ++i)
        sync.tiles.push_back(100 + i);
    mjwire::GangTakeReply take;
    take.header = {1003, 101, 0, 2};
    take.tile = 124;
    const mjwire::Bytes startBytes = StartBytes(0, 124, -3);
    const std::vector<std::pair<int, mjwire::Bytes>> bases = {
        {mjwire::GN_TILE_THROWN, mjwire::Encode(mjwire::TileThrownNotice{1004, 3, {}, 40})},
        {mjwire::GN_TILE_CAUGHT, mjwire::Encode(mjwire::TileCaughtNotice{0, 124, 70, 1001})},
        {mjwire::GN_PENG_CLAIMED, mjwire::Encode(claim)},
        {mjwire::GN_PENG_DONE, mjwire::Encode(claim)},
        {mjwire::GN_CHI_CLAIMED, mjwire::Encode(claim)},
        {mjwire::GN_CHI_DONE, mjwire::Encode(claim)},
        {mjwire::GN_GANG_CLAIMED, mjwire::Encode(mjwire::GangClaimedNotice{2, 1, 40, 1, {}})},
        {mjwire::GN_GANG_DONE, mjwire::Encode(claim)},
        {mjwire::GN_SELF_GANG_DONE, mjwire::Encode(claim)},
        {mjwire::GN_ANNOUNCED_GANG_DONE, mjwire::Encode(claim)},
        {mjwire::GN_HAND_SYNC, mjwire::Encode(sync)},
        {mjwire::GN_CLOCK_EXPIRED, mjwire::Encode(mjwire::ClockExpiredNotice{1})},
        {mjwire::GR_GANG_TAKE_TILE, mjwire::Encode(take)},
        {mjwire::GR_EXIT_REPLY, mjwire::Encode(mjwire::ExitReplyBody{{1002, 101, 0, 1}, 1003, 1})},
        {mjwire::GR_TABLE_EVENT, mjwire::Encode(mjwire::TableEventBody{
                                     {1002, 101, 0, 1}, mjwire::TABLE_EVENT_PLAYER_BACK})},
        {mjwire::GN_GAME_START, startBytes},
    };
    const int badWords[] = {-1, 4, 8, 255, 136, 151, 200};
    std::vector<std::pair<int, mjwire::Bytes>> pushes;
    for (int i = 0; i < count; ++i) {
        auto [id, body] = bases[pick(bases.size())];
        switch (pick(6)) {
            case 0:  // as it is: a move never made, a repeat
                break;
            case 1:  // a chair or tile out of range in one of the first words
                if (body.size() >= 4) {
                    const std::size_t word = pick(std::min<std::size_t>(body.size() / 4, 12));
                    rules::PutInt32(body.data() + 4 * word, badWords[pick(std::size(badWords))]);
                }
                break;
            case 2:  // cut short
                body.resize(pick(body.size()));
                break;
            case 3:  // extended
                body.resize(body.size() + 1 + pick(8), static_cast<std::uint8_t>(random()));
                break;
            case 4:  // a bit flipped
                if (!body.empty())
                    body[pick(body.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
                break;
            default:  // random bytes
                body.resize(pick(97));
                for (auto& b : body)
                    b = static_cast<std::uint8_t>(random());
                break;
        }
        pushes.emplace_back(id, std::move(body));
    }
    return pushes;
}

std::string Hex(const mjwire::Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The server's command that pushes a body to table 0 (an empty body has no hex word).
std::string RawPush(int id, const mjwire::Bytes& body) {
    return "notify 0 raw " + std::to_string(id) + (body.empty() ? "" : " " + Hex(body));
}

// Pushes a marker (a table event) after the pushes before it; the index of its line in the
// client's trace once the client has taken it (so every earlier push too), -1 on failure.
int PushMarker(PlayTable& t, int from) {
    const std::string answer = t.ServerCommand(RawPush(
        mjwire::GR_TABLE_EVENT, mjwire::Encode(mjwire::TableEventBody{
                                    {1004, 101, 0, 3}, mjwire::TABLE_EVENT_STAKES_DOUBLED})));
    if (answer != "ok") return -1;
    return t.WaitLine(1001, "notify 229500 GR_TABLE_EVENT chair 3 code 8", from, kWaitMs);
}

// A few hundred mutated bodies pushed into a running hand: the client neither stops playing
// its seat nor keeps a table the server does not have. A resync forced afterwards rebuilds the
// server's hand: auto-play finishes the hand from there without a throw or catch the server
// refuses.
TEST(PlayE2eFaults, MutatedPushesMidHandLeaveTheClientPlayingTheServersHand) {
    PlayTable t;
    const int started = StartFaultTable(t);
    ASSERT_GE(started, 0) << t.Dump();
    ASSERT_GE(t.WaitLine(1001, "notify 221170 ", started, kWaitMs), 0) << t.Dump();
    // The burst goes out at once (the server answers each command later), then a marker: the
    // client has taken every push when the marker shows in its trace.
    for (const auto& [id, body] : MutatedPushes(300, 32))
        ASSERT_TRUE(t.server.WriteLine(RawPush(id, body)));
    const int marker = PushMarker(t, started);
    ASSERT_GE(marker, 0) << t.Dump();
    Note("the mutated pushes taken");
    // Still in the hand: a catch for the own seat that names no tile resynchronises the table
    // (while the seat holds its caught tile, the next own catch, refused once, does).
    ASSERT_LT(t.Trace(1001).Find("notify 211080 ", started), 0) << t.Dump();
    ASSERT_EQ(t.ServerCommand("fault " + std::to_string(mjwire::GR_CATCH_TILE) + " refuse 1010 1"),
              "ok");
    ASSERT_EQ(t.ServerCommand(RawPush(mjwire::GN_TILE_CAUGHT,
                                      mjwire::Encode(mjwire::TileCaughtNotice{0, -1, 70, 1001}))),
              "ok");
    const int rebuilt = t.WaitLine(1001, "rebuilt", marker, kWaitMs);
    ASSERT_GE(rebuilt, 0) << t.Dump();
    // The server's output up to now is read (its answer follows every earlier line).
    ASSERT_EQ(t.ServerCommand("status 0").rfind("ok", 0), 0u);
    const std::size_t serverFrom = t.serverLines.size();
    // Auto-play finishes the hand from the rebuilt table; the server refuses none of its moves,
    // so the rebuilt hand was the server's.
    const int result = t.WaitLine(1001, "notify 211080 ", rebuilt, kWaitMs);
    ASSERT_GE(result, 0) << t.Dump();
    ASSERT_EQ(t.ServerCommand("status 0").rfind("ok", 0), 0u);
    for (std::size_t i = serverFrom; i < t.serverLines.size(); ++i)
        EXPECT_EQ(t.serverLines[i].find("from user 1001 (chair 0) refused"), std::string::npos)
            << t.serverLines[i];
    Note("the hand after the mutated pushes ended");
}

// Plays hand 1 on auto-play to its result and starts hand 2 the same way; the index of hand 2's
// start line, -1 on failure.
int StartSecondHand(PlayTable& t) {
    const int first = StartFaultTable(t);
    if (first < 0) return -1;
    const int result = t.WaitLine(1001, "notify 211080 ", first, 300000);
    const int dialog = result < 0 ? -1 : t.WaitLine(1001, "dialog result", result, kWaitMs);
    return dialog < 0 ? -1 : t.StartHandOnAutoPlay(1001, dialog);
}

// The lines of the server's output from `from` on in which the server or another client made a
// move of chair 0 by its time-out, or the server refused one of chair 0's requests.
std::vector<std::string> MovesNotTheClients(const PlayTable& t, std::size_t from) {
    std::vector<std::string> found;
    for (std::size_t i = from; i < t.serverLines.size(); ++i) {
        const std::string& line = t.serverLines[i];
        const bool timeOut = (line.find(": the server") != std::string::npos ||
                              line.find(": the client of chair") != std::string::npos) &&
                             line.find("chair 0") != std::string::npos;
        if (timeOut || line.find("from user 1001 (chair 0) refused") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// Hand 1's result and start pushed again while hand 2 runs, and a start of hand 65535: the
// client refuses them and plays hand 2 on auto-play to its end; the server refuses none of its
// moves and makes none of them by time-out.
TEST(PlayE2eFaults, ReplaysOfTheLastHandLeaveTheRunningHandToTheClient) {
    PlayTable t;
    const int second = StartSecondHand(t);
    ASSERT_GE(second, 0) << t.Dump();
    ASSERT_EQ(t.ServerCommand("status 0").rfind("ok", 0), 0u);
    const std::size_t serverFrom = t.serverLines.size();
    rules::GameEndRecord end{};
    end.endFlags = 0x2000000;
    end.handNumber = 1;
    end.winChair = end.banker = 1;
    end.huFromChair = -1;
    end.won[1] = end.winCount = 1;
    end.chairResultCount = 4;
    mjwire::Bytes endBytes(rules::kGameEndRecordSize + 4 * rules::kChairResultSize);
    rules::EncodeGameEndRecord(end, endBytes.data());
    ASSERT_EQ(t.ServerCommand(RawPush(mjwire::GN_GAME_RESULT, endBytes)), "ok");
    for (const int hand : {1, 65535})
        ASSERT_EQ(t.ServerCommand(RawPush(mjwire::GN_GAME_START, StartBytes(hand, 0, 4))), "ok");
    const int marker = PushMarker(t, second);
    ASSERT_GE(marker, 0) << t.Dump();
    // Nothing of those was taken: no result and no start since hand 2's.
    const int taken = std::max(t.Trace(1001).Find("notify 211080 ", second),
                               t.Trace(1001).Find("notify 211040 ", second + 1));
    EXPECT_TRUE(taken < 0 || taken > marker) << t.Dump();
    EXPECT_NE(t.ClientLog().find("game result of hand 1 refused"), std::string::npos);
    const int result = t.WaitLine(1001, "notify 211080 ", marker, 300000);
    ASSERT_GE(result, 0) << t.Dump();
    ASSERT_EQ(t.ServerCommand("status 0").rfind("ok", 0), 0u);
    EXPECT_EQ(MovesNotTheClients(t, serverFrom), std::vector<std::string>{}) << t.Dump();
    Note("hand 2 after the replays of hand 1");
}

// The room's random table (the local server's line `random-table 0 0`, whose body carries no
// start data) while hand 1 runs on auto-play, or after its result: the client keeps hand 1 and
// takes its result; the new table counts its hands from 1, and the client takes the start of its
// hand 1 and plays that hand on auto-play to its end; the server refuses none of the client's
// moves and makes none of its seat's moves by time-out from hand 1's result on.
void PlayTheNewTablesFirstHand(bool during) {
    PlayTable t;
    const int first = StartFaultTable(t);
    ASSERT_GE(first, 0) << t.Dump();
    if (during) {
        ASSERT_EQ(t.ServerCommand("random-table 0 0"), "ok");
    }
    const int result = t.WaitLine(1001, "notify 211080 ", first, 300000);
    ASSERT_GE(result, 0) << t.Dump();
    const int dialog = t.WaitLine(1001, "dialog result", result, kWaitMs);
    ASSERT_GE(dialog, 0) << t.Dump();
    if (!during) {
        ASSERT_EQ(t.ServerCommand("random-table 0 0"), "ok");
    }
    ASSERT_EQ(t.ServerCommand("status 0").rfind("ok", 0), 0u);
    const std::size_t serverFrom = t.serverLines.size();
    const int second = t.StartHandOnAutoPlay(1001, dialog);
    ASSERT_GE(second, 0) << t.Dump();
    EXPECT_EQ(t.Trace(1001).Lines()[static_cast<std::size_t>(second)],
              "notify 211040 GN_GAME_START hand 1");
    ASSERT_GE(t.WaitLine(1001, "notify 211080 ", second, 300000), 0) << t.Dump();
    ASSERT_EQ(t.ServerCommand("status 0").rfind("ok", 0), 0u);
    EXPECT_EQ(MovesNotTheClients(t, serverFrom), std::vector<std::string>{}) << t.Dump();
    EXPECT_EQ(t.ClientLog().find("start of hand 1 refused"), std::string::npos);
}

TEST(PlayE2eFaults, ARandomTableDuringAHandLeavesTheNextHandToTheClient) {
    PlayTheNewTablesFirstHand(true);
    Note("the new table's hand 1 after a random table during hand 1");
}

TEST(PlayE2eFaults, ARandomTableBetweenHandsLeavesTheNewTablesFirstHandToTheClient) {
    PlayTheNewTablesFirstHand(false);
    Note("the new table's hand 1 after a random table between hands");
}

// The 33 pushes after which a client once closed its own connection (a session end cut short)
// and stayed at a dead table without a word, written to the server right after hand 2 was
// dealt, as they were then (tests/mahjong/e2e/data/closed-by-the-client.txt): the client takes
// no result or start of them, and when the session ends it tells the player that the game
// ended.
TEST(PlayE2eFaults, TheClosedByTheClientReplayEndsWithThePlayerTold) {
    std::vector<std::string> lines;
    {
        std::ifstream file(std::string(TAVO_SOURCE_DIR) +
                           "/tests/mahjong/e2e/data/closed-by-the-client.txt");
        for (std::string line; std::getline(file, line);)
            if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 33u);
    PlayTable t;
    const int second = StartSecondHand(t);
    ASSERT_GE(second, 0) << t.Dump();
    for (const std::string& line : lines)
        ASSERT_TRUE(t.server.WriteLine(line));
    EXPECT_TRUE(t.PollUntil(
        [&] { return t.ClientLog().find("已经离开，游戏结束。") != std::string::npos; }, kWaitMs))
        << t.Dump();
    EXPECT_NE(t.ClientLog().find("有玩家已经离开，游戏结束。"), std::string::npos);
    EXPECT_LT(t.Trace(1001).Find("notify 211080 ", second), 0) << t.Dump();
    EXPECT_LT(t.Trace(1001).Find("notify 211040 ", second + 1), 0) << t.Dump();
    Note("the replay of the closed connection");
}

// A looker follows two hands: each hand's result shows on its table with the rows of the
// player's and of the server's settlement, and the next hand's start closes the dialog while
// that hand runs on.
TEST(PlayE2eFaults, ALookerFollowsTwoHands) {
    PlayTable t;
    TableSetup setup;
    setup.users = {1001};
    setup.robotChairs = "1,2,3";
    ASSERT_TRUE(t.Start(setup)) << t.Dump();
    // The looker is at the table before the first hand starts.
    ASSERT_TRUE(t.StartLooker(1005)) << t.Dump();
    int lookerFrom = t.WaitLine(1005, "view ", 0, kWaitMs);
    ASSERT_GE(lookerFrom, 0) << t.Dump();
    int playerFrom = t.StartHandOnAutoPlay(1001, 0);
    ASSERT_GE(playerFrom, 0) << t.Dump();
    for (int hand = 1; hand <= 2; ++hand) {
        SCOPED_TRACE(hand);
        const int result = t.WaitLine(1001, "notify 211080 ", playerFrom, 300000);
        ASSERT_GE(result, 0) << t.Dump();
        const int dialog = t.WaitLine(1001, "dialog result", result, kWaitMs);
        const int lookerResult = t.WaitLine(1005, "notify 211080 ", lookerFrom, kWaitMs);
        ASSERT_GE(lookerResult, 0) << t.Dump();
        const int lookerDialog = t.WaitLine(1005, "dialog result", lookerResult, kWaitMs);
        ASSERT_GE(dialog, 0) << t.Dump();
        ASSERT_GE(lookerDialog, 0) << t.Dump();
        const std::map<int, std::string> rows = ResultRows(t.Trace(1001), result);
        EXPECT_EQ(ResultRows(t.Trace(1005), lookerResult), rows);
        ExpectSettled(rows, ServerSettlement(t, hand));
        if (hand == 2) break;
        // The player starts the next hand; its start closes the looker's dialog.
        playerFrom = t.StartHandOnAutoPlay(1001, dialog);
        ASSERT_GE(playerFrom, 0) << t.Dump();
        lookerFrom = t.WaitLine(1005, "notify 211040 ", lookerDialog, kWaitMs);
        ASSERT_GE(lookerFrom, 0) << t.Dump();
        EXPECT_GE(t.WaitLine(1005, "dialog closed", lookerDialog, kWaitMs), 0) << t.Dump();
    }
    Note("the looker's two hands");
}

// ---- A leave vote ----

// The person asks to leave during its first turn (a SIGINT makes the client ask, as closing its
// window does): the robots agree, the hand ends without a settlement, and the client is told
// that its player left.
TEST(PlayE2eLeave, APersonAsksToLeaveAndTheRobotsAgree) {
    const SeededHand hand = MakePersonHand();
    ASSERT_FALSE(HasFailure());
    PlayTable t;
    // Nobody moves before the banker's first throw: the turn outlasts the vote.
    const int started = StartPersonHand(t, hand, 60);
    ASSERT_GE(started, 0) << t.Dump();
    ASSERT_FALSE(t.WaitView(
                      1001, [](const std::string& v) { return !TilesOfShape(v, kNorth).empty(); },
                      started, kWaitMs)
                     .empty())
        << t.Dump();
    ASSERT_EQ(kill(t.Trace(1001).Pid(), SIGINT), 0);
    // The request dialog's "请求退出" button (the dialog places it at 22,115, 82 x 25).
    const Point ask = t.PointInDialog(1001, 22 + 41, 115 + 12);
    ASSERT_TRUE(ask.valid) << t.Dump();
    ASSERT_TRUE(t.Click(1001, ask));
    // The session's end names the leaver, not forced.
    const int end = t.WaitLine(1001, "notify 211000 ", started, kWaitMs);
    ASSERT_GE(end, 0) << t.Dump();
    const std::string& line = t.Trace(1001).Lines()[static_cast<std::size_t>(end)];
    EXPECT_NE(line.find(" chair 0 forced 0"), std::string::npos) << line;
    // Every robot's answer reached the asker before the end.
    EXPECT_EQ(CountLines(t.Trace(1001), "notify 400007 GR_EXIT_REPLY ", started), 3) << t.Dump();
    EXPECT_LT(t.Trace(1001).Find("notify 211080 ", started), 0) << t.Dump();
    EXPECT_EQ(t.ServerCommand("settlement 0 1"), "error table has settled 0");
    EXPECT_TRUE(t.PollUntil(
        [&] { return t.ClientLog().find("已经离开，游戏结束。") != std::string::npos; }, kWaitMs))
        << t.Dump();
    Note("the person left by a vote");
}

}  // namespace
}  // namespace play_e2e
