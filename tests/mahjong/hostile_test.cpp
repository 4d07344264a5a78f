// The mahjong client against a game server that misbehaves: the client in the test's process,
// entered into a running hand of the in-process server, gets raw pushes and replies that do
// not fit the game (tiles of no game, tiles held twice, jokers of a game without them, chairs
// of no table, a seated player's hand replaced, refused own moves, stall reports twice, starts
// and results of other hands, play at a waiting table) on the frozen clock. After each sequence the
// own hand shown is one the game can hold, and whatever the table cannot show has started a
// resynchronisation that rebuilt the server's hand with the own clock running again.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mahjong/GameDialogs.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/wire/MahjongWire.h"
#include "platform/ui/uithread.h"
#include "tests/framework/ClientFixture.h"
#include "tests/mahjong/LocalServer.h"
#include "tests/mahjong/MahjongTestSupport.h"

namespace {

using mj_test::Bytes;
using mj_test::Hex;
using mj_test::Words;

// The application's handler, counting the notifications that reached it.
class CountingHandler : public CGameNotifyHandlerEx {
public:
    void Dispatch(int id, void* body, int length) override {
        ++dispatched;
        CGameNotifyHandlerEx::Dispatch(id, body, length);
    }
    int dispatched = 0;
};

class CountingApp : public mj_test::TestGameApp {
public:
    CountingHandler handler;
    CGameNotifyHandler* GetNotifyHandler() override { return &handler; }
};

// The own seat: chair 0 (user 1001); the running record's own hand is tiles 0, 4, ..., 48.
constexpr int kOwnUser = 1001;

struct Push {
    int id;
    Bytes body;
};

// The result of a hand: chair 1 won by its own catch.
class HostileServerTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        FreezeClock();
        mj_test::UseArt();
        ASSERT_TRUE(local.Start(DefaultTables()));
    }
    void TearDown() override {
        unsetenv("TAVO_MESSAGEBOX_ANSWER");
        EndGame();
        ClientTest::TearDown();
        local.Stop();
    }
    // The client entered into the running hand of the record (the resync answers it too).
    bool EnterRunningHand(const rules::GameRecord& record = mj_test::RunningRecord()) {
        local.SetGameRecord(mj_test::Encode(record));
        if (local.Command("hand 0 start").rfind("ok", 0) != 0) return false;
        return EnterTable();
    }
    bool EnterTable() {
        ToolSetup setup;
        setup.serverPort = local.Port();
        if (!StartTools(setup)) return false;
        game = std::make_unique<CountingApp>();
        game->SetCommandLine(CommandLineOf(kOwnUser));
        if (!game->InitInstance()) return false;
        return Until([this] { return View() && View()->IsStarted(); });
    }
    void EndGame() { mj_test::EndGame(game); }
    CMJGameTableView2* View() const {
        auto* frame = game ? dynamic_cast<CGameFrameEx*>(game->m_pMainWnd) : nullptr;
        return frame ? dynamic_cast<CMJGameTableView2*>(frame->GetTableView()) : nullptr;
    }
    CMJGameEx& Scene() { return *game->GetGame(); }
    // The server pushes a notification to the table; the test waits until the client took it.
    void Send(const Push& push) {
        ASSERT_NO_FATAL_FAILURE(
            Command("notify 0 raw " + std::to_string(push.id) + " " + Hex(push.body)));
    }
    // A command of the local server that pushes one notification to the table; the test waits
    // until the client took it.
    void Command(const std::string& line) {
        const int before = game->handler.dispatched;
        ASSERT_EQ(local.Command(line).rfind("ok", 0), 0u) << line;
        ASSERT_TRUE(Until([&] { return game->handler.dispatched > before; })) << line;
        tavo::ui::PumpPending();
    }
    // The room's random table (the local server's `random-table 0 0`) with the start data (none
    // when empty), while the client holds its running hand, or after that hand's result.
    void RandomTable(int running, bool held, const Bytes& start) {
        if (!held) {
            Send({mjwire::GN_GAME_RESULT, mj_test::ResultOfHand(running)});
            ASSERT_EQ(Scene().IsPlaying(), 0);
        }
        local.SetRandomTableStart(start);
        Command("random-table 0 0");
    }
    // How often the client resynchronised its table so far (its log).
    int Resyncs() const {
        const std::string log = ClientLog();
        int n = 0;
        for (std::size_t at = log.find("table resynchronised at try"); at != std::string::npos;
             at = log.find("table resynchronised at try", at + 1))
            ++n;
        return n;
    }
    // The own hand shown: its standing tiles (each a tile of the game, none twice).
    std::multiset<int> OwnStanding() {
        std::multiset<int> tiles;
        for (int i = 0; i < MJ_HAND_RECORDS; ++i) {
            const TileRecord& r = Scene().m_hands[3][i];
            if (r.bUsed && r.bStanding && r.nMeld == 0) tiles.insert(r.nTile);
        }
        return tiles;
    }
    // The shown table is one the game can hold: every own tile a tile of the game, none twice,
    // 13 standing tiles and a caught tile only on the own turn; no meld on any seat.
    void ExpectConsistentTable() {
        std::set<int> seen;
        int standing = 0;
        for (int i = 0; i < MJ_HAND_RECORDS; ++i) {
            const TileRecord& r = Scene().m_hands[3][i];
            if (!r.bUsed) continue;
            EXPECT_TRUE(mjwire::IsTile(r.nTile)) << "record " << i << " tile " << r.nTile;
            EXPECT_TRUE(seen.insert(r.nTile).second) << "tile " << r.nTile << " twice";
            standing += r.bStanding ? 1 : 0;
        }
        EXPECT_EQ(standing, Scene().HasCaughtTile(3) ? 14 : 13);
        for (int p = 0; p < MJ_POSITIONS; ++p) {
            for (int i = 0; i < MJ_HAND_RECORDS; ++i)
                EXPECT_EQ(Scene().m_hands[p][i].nMeld, 0) << "position " << p << " record " << i;
        }
    }
    // Moves the frozen clock and lets the due timers run.
    void Advance(DWORD ms) {
        AdvanceTickCountForTesting(ms);
        tavo::ui::PumpPending();
    }
    // The own turn after a rebuild: the clock runs and nothing waits for a resync.
    void ExpectTurnHandedOn() {
        EXPECT_FALSE(game->IsRecovering());
        ASSERT_NE(View(), nullptr);
        EXPECT_NE(View()->GetGameTimerId(), 0u);
    }

    mj_test::LocalServer local;
    std::unique_ptr<CountingApp> game;
};

std::multiset<int> RunningHand() {
    std::multiset<int> tiles;
    for (int i = 0; i < 13; ++i)
        tiles.insert(4 * i);
    return tiles;
}

Bytes StartWith(const std::function<void(rules::StartData&)>& change) {
    rules::StartData start = mj_test::StartRecord();
    change(start);
    return mj_test::Encode(start);
}

Bytes Claim(int headerChair) {
    mjwire::ClaimBody claim;
    claim.header = {1003, 101, 0, headerChair};
    claim.chair = 1;
    claim.tile = 40;
    claim.tiles[0] = 41;
    claim.tiles[1] = 42;
    return mjwire::Encode(claim);
}

Bytes OwnCatch(int tile) {
    return mjwire::Encode(mjwire::TileCaughtNotice{0, tile, 70, kOwnUser});
}

// A tail tile the server took for the own seat (after its gang).
Bytes OwnTailTile(int tile) {
    mjwire::GangTakeReply take;
    take.header = {kOwnUser, 101, 0, 0};
    take.tile = tile;
    take.tailTaken = 1;
    take.offered[0] = 122;
    return mjwire::Encode(take);
}

Bytes StartOfHand(int hand) {
    return StartWith([hand](rules::StartData& s) { s.header.handNumber = hand; });
}

// Pushes the table cannot show: each is refused where it is decoded or checked, or it starts a
// resynchronisation; the shown own hand stays the server's.
TEST_F(HostileServerTest, PushesThatDoNotFitTheGameLeaveTheServersHandShown) {
    ASSERT_TRUE(EnterRunningHand());
    mjwire::HandSyncNotice sync;
    sync.userId = kOwnUser;
    sync.chair = 0;
    for (int i = 0; i < 32; ++i)
        sync.tiles.push_back(100 + i);
    const struct {
        const char* what;
        std::vector<Push> pushes;
        bool resync;  // the table resynchronised
    } cases[] = {
        {"a joker id in a start of a game without jokers",
         {{mjwire::GN_GAME_START, StartWith([](rules::StartData& s) { s.header.jokerId = 136; })}},
         false},
        {"a start whose own hand counts 14 tiles but lists 13",
         {{mjwire::GN_GAME_START, StartWith([](rules::StartData& s) { s.handCount[0] = 14; })}},
         false},
        {"a start whose own hand holds a tile twice",
         {{mjwire::GN_GAME_START, StartWith([](rules::StartData& s) { s.handIds[5] = 1; })}},
         false},
        {"a start whose own hand holds tile 140",
         {{mjwire::GN_GAME_START, StartWith([](rules::StartData& s) { s.handIds[2] = 140; })}},
         false},
        {"a hand sync of 32 tiles for the seated own chair",
         {{mjwire::GN_HAND_SYNC, mjwire::Encode(sync)}},
         false},
        {"pengs and melds of chairs -1, 4, 8 and 255",
         {{mjwire::GN_PENG_DONE, Claim(-1)},
          {mjwire::GN_CHI_DONE, Claim(4)},
          {mjwire::GN_GANG_DONE, Claim(8)},
          {mjwire::GN_PENG_CLAIMED, Claim(255)}},
         false},
        {"a catch for the own seat of a tile the hand holds",
         {{mjwire::GN_TILE_CAUGHT, OwnCatch(8)}},
         true},
        {"a catch for the own seat of no tile", {{mjwire::GN_TILE_CAUGHT, OwnCatch(-1)}}, true},
        {"a catch for the own seat of tile 200", {{mjwire::GN_TILE_CAUGHT, OwnCatch(200)}}, false},
        {"a tail tile taken for the own seat that the hand holds",
         {{mjwire::GR_GANG_TAKE_TILE, OwnTailTile(24)}},
         true},
        {"a tail tile taken for the own seat of tile 200",
         {{mjwire::GR_GANG_TAKE_TILE, OwnTailTile(200)}},
         false},
        {"a hand sync of tile 200 for the own chair",
         {{mjwire::GN_HAND_SYNC, mjwire::Encode(mjwire::HandSyncNotice{kOwnUser, 0, {200}})}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int resyncs = Resyncs();
        for (const Push& push : c.pushes)
            Send(push);
        EXPECT_EQ(Resyncs(), resyncs + (c.resync ? 1 : 0));
        EXPECT_EQ(OwnStanding(), RunningHand());
        EXPECT_EQ(game->GetGameData()->GetHandNumber(), 3);
        ExpectConsistentTable();
        ExpectTurnHandedOn();
    }
}

// The own moves the server refuses or answers with a tile the hand cannot take: each starts the
// resynchronisation (a refusal's after the recovery's pause, since the hand it belongs to may
// be ending), which rebuilds the server's hand and hands the turn on with the clock running; no
// tile of no game or held twice is shown meanwhile.
TEST_F(HostileServerTest, RefusedOrImpossibleOwnMovesResynchroniseTheTable) {
    ASSERT_TRUE(EnterRunningHand());
    const struct {
        const char* what;
        int request;
        int result;
        Bytes reply;
        bool ownTurnFirst;  // the own seat holds its caught tile before the move
    } cases[] = {
        {"a refused throw", mjwire::GR_THROW_TILE, mjwire::GRC_THROW_REFUSED, {}, true},
        {"a refused catch", mjwire::GR_CATCH_TILE, GRC_REQUEST_FAILED, {}, false},
        {"a catch of tile 200", mjwire::GR_CATCH_TILE, GRC_OK, Words({0, 200, 70, 0, 0, 0, 0, 0}),
         false},
        {"a catch of tile 136", mjwire::GR_CATCH_TILE, GRC_OK, Words({0, 136, 70, 0, 0, 0, 0, 0}),
         false},
        {"a catch of a tile the hand holds", mjwire::GR_CATCH_TILE, GRC_OK,
         Words({0, 24, 70, 0, 0, 0, 0, 0}), false},
        {"a tail tile the hand holds", mjwire::GR_GANG_TAKE_TILE, GRC_OK,
         Words({kOwnUser, 101, 0, 0, 24, 0, 1, 122, -1}), false},
        {"a tail tile 136", mjwire::GR_GANG_TAKE_TILE, GRC_OK,
         Words({kOwnUser, 101, 0, 0, 136, 0, 1, 122, -1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMJGameEx& scene = Scene();
        if (c.ownTurnFirst) {
            // The own seat caught tile 101 (the server made the catch for it).
            Send({mjwire::GN_TILE_CAUGHT, OwnCatch(101)});
            ASSERT_EQ(scene.m_hands[3][0].nTile, 101);
            ASSERT_TRUE(scene.HasCaughtTile(3));
        }
        const int resyncs = Resyncs();
        local.Answer(c.request, c.result, c.reply, 1);
        if (c.request == mjwire::GR_THROW_TILE) {
            EXPECT_EQ(scene.ThrowTile(0), 0);
        } else if (c.request == mjwire::GR_GANG_TAKE_TILE) {
            // The tail-tile choice is open after a gang.
            scene.m_anGangChoiceTiles[0] = 121;
            scene.m_clock.inputState = INPUT_GANG_CHOICE;
            scene.OnGameEvent(EventRecord{MJEV_GANG_CHOICE_LEFT, nullptr, 0});
        } else {
            EXPECT_EQ(scene.CatchTile(), 0);
        }
        if (c.result != GRC_OK) {
            EXPECT_EQ(Resyncs(), resyncs);
            Advance(RECOVERY_PAUSE_MS);
        }
        EXPECT_EQ(Resyncs(), resyncs + 1);
        EXPECT_EQ(OwnStanding(), RunningHand());
        ExpectConsistentTable();
        ExpectTurnHandedOn();
    }
}

// The records that give the own hand all its tiles, the resync's game record and a hand's start,
// are refused when they hold a tile of no game, a tile twice, or no tile at all for a seated
// player while the hand runs (the table would show hidden tiles as the own hand). A refused
// resync is a failed try; the next try, with the server's record, goes through.
TEST_F(HostileServerTest, RecordsGivingTheOwnHandTilesOfNoGameTwiceOrNoneAreRefused) {
    rules::GameRecord waiting = mj_test::RunningRecord();
    waiting.header.status = 0;
    local.SetGameRecord(mj_test::Encode(waiting));
    ASSERT_TRUE(EnterTable());
    const struct {
        const char* what;
        std::function<void(std::int32_t* handCount, std::int32_t* handIds)> change;
    } cases[] = {
        {"tile 140", [](std::int32_t*, std::int32_t* ids) { ids[2] = 140; }},
        {"a tile twice", [](std::int32_t*, std::int32_t* ids) { ids[5] = ids[1]; }},
        {"no tile",
         [](std::int32_t* count, std::int32_t* ids) {
             count[0] = 0;
             for (int i = 0; i < rules::kHandSlots; ++i)
                 ids[i] = -1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rules::GameRecord record = mj_test::RunningRecord();
        c.change(record.handCount, record.handIds);
        local.SetGameRecord(mj_test::Encode(record));
        const int resyncs = Resyncs();
        game->OnRequestFailed();
        EXPECT_EQ(Resyncs(), resyncs);
        EXPECT_EQ(Scene().IsPlaying(), 0);
        local.SetGameRecord(mj_test::Encode(waiting));
        Advance(RECOVERY_PAUSE_MS);
        EXPECT_EQ(Resyncs(), resyncs + 1);
        EXPECT_FALSE(game->IsRecovering());
        rules::StartData start = mj_test::StartRecord();
        c.change(start.handCount, start.handIds);
        Send({mjwire::GN_GAME_START, mj_test::Encode(start)});
        EXPECT_EQ(Scene().IsPlaying(), 0);
        EXPECT_EQ(game->GetGameData()->GetHandNumber(), 3);
    }
    // The server's start is taken.
    Send({mjwire::GN_GAME_START, mj_test::Encode(mj_test::StartRecord())});
    EXPECT_EQ(Scene().IsPlaying(), 1);
    EXPECT_EQ(game->GetGameData()->GetHandNumber(), 4);
}

// A replay of an earlier hand's result and start, and starts of hands 65535 and -1, while hand 3
// runs: each is refused (log line) and the client keeps its hand with the own clock running. A
// connection lost then is one lost during a running hand.
TEST_F(HostileServerTest, StartsAndResultsOfOtherHandsLeaveTheRunningHand) {
    ASSERT_TRUE(EnterRunningHand());
    const std::size_t logFrom = ClientLog().size();
    const Push replays[] = {
        {mjwire::GN_GAME_RESULT, mj_test::ResultOfHand(1)},
        {mjwire::GN_GAME_START, StartOfHand(1)},
        {mjwire::GN_GAME_START, StartOfHand(65535)},
        {mjwire::GN_GAME_START, StartOfHand(-1)},
        {mjwire::GN_GAME_RESULT, mj_test::ResultOfHand(65535)},
    };
    for (const Push& push : replays) {
        SCOPED_TRACE(push.id);
        Send(push);
        EXPECT_EQ(Scene().IsPlaying(), 1);
        EXPECT_EQ(Scene().m_pResultDlg, nullptr);
        EXPECT_EQ(game->GetGameData()->GetHandNumber(), 3);
        EXPECT_EQ(OwnStanding(), RunningHand());
        ExpectTurnHandedOn();
    }
    const std::string log = ClientLog().substr(logFrom);
    EXPECT_NE(log.find("game result of hand 1 refused"), std::string::npos);
    EXPECT_NE(log.find("start of hand 1 refused"), std::string::npos);
    EXPECT_NE(log.find("start of hand 65535 refused"), std::string::npos);
    autoAnswer = IDOK;
    ASSERT_EQ(local.Command("disconnect 1001"), "ok");
    ASSERT_TRUE(
        Until([&] { return ClientLog().find("connection lost", logFrom) != std::string::npos; }));
    EXPECT_NE(ClientLog().find("connection lost (a game was running)", logFrom), std::string::npos);
    EXPECT_EQ(game->IsDisconnectedPlaying(), 1);
}

// The hand's own result ends it; a second copy of that result, and a replay of its start, are
// refused at the waiting table; the next hand's start is taken.
TEST_F(HostileServerTest, AResultTwiceAndAStartOfADealtHandAreRefused) {
    ASSERT_TRUE(EnterRunningHand());
    const std::size_t logFrom = ClientLog().size();
    Send({mjwire::GN_GAME_RESULT, mj_test::ResultOfHand(3)});
    ASSERT_NE(Scene().m_pResultDlg, nullptr);
    const HWND dialog = Scene().m_pResultDlg->GetSafeHwnd();
    Send({mjwire::GN_GAME_RESULT, mj_test::ResultOfHand(3)});
    Send({mjwire::GN_GAME_START, StartOfHand(3)});
    EXPECT_EQ(Scene().IsPlaying(), 0);
    ASSERT_NE(Scene().m_pResultDlg, nullptr);
    EXPECT_EQ(Scene().m_pResultDlg->GetSafeHwnd(), dialog);
    EXPECT_NE(ClientLog().find("start of hand 3 refused", logFrom), std::string::npos);
    Send({mjwire::GN_GAME_START, StartOfHand(4)});
    EXPECT_EQ(Scene().IsPlaying(), 1);
    EXPECT_EQ(game->GetGameData()->GetHandNumber(), 4);
}

// The room's random table (the local server's `random-table 0 0`), while the client holds its
// running hand or after that hand's result, with no start data, the start of hand 1 or the start
// of the hand after the last: the new table counts its hands apart, so its first start (the
// random table's own, or the next one) is taken whatever its number, once; a hand held meanwhile
// still takes its own result; the client plays its seat in the new table's first hand itself on
// auto-play; after that hand a replay of its start is refused and the next start taken. The
// cases follow one another at one table, each from the hand the one before left running.
TEST_F(HostileServerTest, ARandomTableLetsTheNewTablesFirstStartThroughOnce) {
    ASSERT_TRUE(EnterRunningHand());
    const struct {
        const char* what;
        bool held;  // the random table comes while the client holds its running hand
        std::function<int(int last)> start;  // the hand of its start data (0: none)
    } cases[] = {
        {"during a hand, no start data", true, [](int) { return 0; }},
        {"during a hand, the start of hand 1", true, [](int) { return 1; }},
        {"during a hand, the start of the next hand", true, [](int last) { return last + 1; }},
        {"between hands, no start data", false, [](int) { return 0; }},
        {"between hands, the start of hand 1", false, [](int) { return 1; }},
        {"between hands, the start of the next hand", false, [](int last) { return last + 1; }},
    };
    int hand = 3;  // the running hand
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t logFrom = ClientLog().size();
        const int start = c.start(hand);
        ASSERT_NO_FATAL_FAILURE(RandomTable(hand, c.held, start ? StartOfHand(start) : Bytes{}));
        // The new table's first hand: the random table's start, or the next start (hand 1, as
        // the local server counts a new table's hands, when the random table had none).
        const int first = start ? start : 1;
        if (c.held || !start) {
            EXPECT_EQ(Scene().IsPlaying(), c.held ? 1 : 0);
            EXPECT_EQ(game->GetGameData()->GetHandNumber(), hand);
            if (c.held) {
                Send({mjwire::GN_GAME_RESULT, mj_test::ResultOfHand(hand)});
                EXPECT_EQ(Scene().IsPlaying(), 0);
                EXPECT_NE(Scene().m_pResultDlg, nullptr);
            }
            Send({mjwire::GN_GAME_START, StartOfHand(first)});
        }
        ASSERT_EQ(Scene().IsPlaying(), 1);
        EXPECT_EQ(game->GetGameData()->GetHandNumber(), first);
        const std::string log = ClientLog().substr(logFrom);
        EXPECT_EQ(log.find("start of hand " + std::to_string(first) + " refused: the client has"),
                  std::string::npos);
        if (!start) {
            EXPECT_NE(log.find("random table without start data"), std::string::npos);
            EXPECT_EQ(log.find("start data refused"), std::string::npos);
        }
        // The deal shown on the engine's frames, the server made the catch of the own seat;
        // auto-play throws on the table clock.
        ASSERT_TRUE(Until([&] {
            if (View()->GetGameTimerId() != 0) return true;
            Advance(30);
            return false;
        }));
        const std::size_t throws = local.Bodies(mjwire::GR_THROW_TILE).size();
        const int resyncs = Resyncs();
        Send({mjwire::GN_TILE_CAUGHT, OwnCatch(101)});
        Scene().m_nAutoPlay = 3;
        for (int tick = 0; tick < 10 && local.Bodies(mjwire::GR_THROW_TILE).size() == throws;
             ++tick)
            Advance(1000);
        EXPECT_EQ(local.Bodies(mjwire::GR_THROW_TILE).size(), throws + 1);
        EXPECT_EQ(Resyncs(), resyncs);
        // Once the new table's first start is taken, its replay is refused as any other.
        Send({mjwire::GN_GAME_RESULT, mj_test::ResultOfHand(first)});
        ASSERT_EQ(Scene().IsPlaying(), 0);
        Send({mjwire::GN_GAME_START, StartOfHand(first)});
        EXPECT_EQ(Scene().IsPlaying(), 0);
        EXPECT_NE(ClientLog().find("start of hand " + std::to_string(first) +
                                       " refused: the client has dealt hand",
                                   logFrom),
                  std::string::npos);
        hand = first + 1;
        Send({mjwire::GN_GAME_START, StartOfHand(hand)});
        ASSERT_EQ(Scene().IsPlaying(), 1);
        EXPECT_EQ(game->GetGameData()->GetHandNumber(), hand);
    }
}

// A random table without start data whose first start the client lost: the server's next hand
// reaches the client by a resync. Between hands (the client held no hand) the hand rebuilt is the
// new table's first: it takes its result, and a replay of its start is refused then. During a
// hand the resync may give the held hand back: that hand takes its result and the new table's
// first start is still taken. The cases follow one another at one table, each from the hand the
// one before left running.
TEST_F(HostileServerTest, AResyncAfterARandomTableTakesTheNewTablesFirstHandOnlyBetweenHands) {
    ASSERT_TRUE(EnterRunningHand());
    const struct {
        const char* what;
        bool held;  // the random table and the resync come while the client holds its hand
    } cases[] = {
        {"between hands", false},
        {"during a hand", true},
    };
    int hand = 3;  // the running hand
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t logFrom = ClientLog().size();
        ASSERT_NO_FATAL_FAILURE(RandomTable(hand, c.held, Bytes{}));
        // The new table's first start is lost; the server's record is its hand 1, or, during a
        // hand, the held hand's.
        const int rebuilt = c.held ? hand : 1;
        rules::GameRecord record = mj_test::RunningRecord();
        record.header.handNumber = rebuilt;
        local.SetGameRecord(mj_test::Encode(record));
        const int resyncs = Resyncs();
        game->OnRequestFailed();
        ASSERT_EQ(Resyncs(), resyncs + 1);
        ASSERT_EQ(Scene().IsPlaying(), 1);
        EXPECT_EQ(game->GetGameData()->GetHandNumber(), rebuilt);
        Send({mjwire::GN_GAME_RESULT, mj_test::ResultOfHand(rebuilt)});
        ASSERT_EQ(Scene().IsPlaying(), 0);
        Send({mjwire::GN_GAME_START, StartOfHand(1)});
        if (c.held) {
            // The new table's first start.
            EXPECT_EQ(Scene().IsPlaying(), 1);
            EXPECT_EQ(game->GetGameData()->GetHandNumber(), 1);
            hand = 1;
        } else {
            // A replay of the rebuilt hand's start; the next start is taken.
            EXPECT_EQ(Scene().IsPlaying(), 0);
            EXPECT_NE(
                ClientLog().find("start of hand 1 refused: the client has dealt hand 1", logFrom),
                std::string::npos);
            hand = 2;
            Send({mjwire::GN_GAME_START, StartOfHand(hand)});
            EXPECT_EQ(Scene().IsPlaying(), 1);
            EXPECT_EQ(game->GetGameData()->GetHandNumber(), hand);
        }
        ASSERT_EQ(Scene().IsPlaying(), 1);
    }
}

// Play of a hand the client does not hold (a throw at its waiting table while the server's hand
// runs): the client asks for the table and plays the server's hand, its clock running.
TEST_F(HostileServerTest, PlayAtAWaitingTableResynchronisesIntoTheServersHand) {
    rules::GameRecord waiting = mj_test::RunningRecord();
    waiting.header.status = 0;
    local.SetGameRecord(mj_test::Encode(waiting));
    ASSERT_TRUE(EnterTable());
    ASSERT_EQ(Scene().IsPlaying(), 0);
    local.SetGameRecord(mj_test::Encode(mj_test::RunningRecord()));
    ASSERT_EQ(local.Command("hand 0 start"), "ok");
    const int resyncs = Resyncs();
    Send({mjwire::GN_TILE_THROWN, mjwire::Encode(mjwire::TileThrownNotice{1002, 1, {}, 40})});
    EXPECT_EQ(Resyncs(), resyncs + 1);
    EXPECT_EQ(Scene().IsPlaying(), 1);
    EXPECT_EQ(OwnStanding(), RunningHand());
    ExpectConsistentTable();
    ExpectTurnHandedOn();
}

// A request that fails as the hand ends: the server answers the resync at its waiting table, or
// refuses it; neither closes a client whose connection answers.
TEST_F(HostileServerTest, AResyncAnsweredAtAWaitingTableKeepsTheClient) {
    rules::GameRecord waiting = mj_test::RunningRecord();
    waiting.header.status = 0;
    local.SetGameRecord(mj_test::Encode(waiting));
    ASSERT_TRUE(EnterTable());
    const HWND frame = game->m_pMainWnd->GetSafeHwnd();
    game->OnRequestFailed();
    EXPECT_FALSE(game->IsRecovering());
    EXPECT_EQ(game->GetRecoveryTries(), 1);
    EXPECT_NE(ClientLog().find("resynchronised at a waiting table"), std::string::npos);
    EXPECT_EQ(Scene().IsPlaying(), 0);
    EXPECT_EQ(game->GetGameData()->IsHandRunning(), 0);
    EXPECT_TRUE(boxTexts.empty());
    EXPECT_TRUE(IsWindow(frame));
}

TEST_F(HostileServerTest, AResyncRefusedThreeTimesKeepsAClientWhoseServerAnswers) {
    ASSERT_TRUE(EnterTable());
    const HWND frame = game->m_pMainWnd->GetSafeHwnd();
    game->OnRequestFailed();  // the server has no record to give: each try is refused
    for (int tries = 1; tries < RECOVERY_TRIES; ++tries) {
        EXPECT_EQ(game->GetRecoveryTries(), tries);
        Advance(RECOVERY_PAUSE_MS);
    }
    EXPECT_EQ(game->GetRecoveryTries(), RECOVERY_TRIES);
    EXPECT_TRUE(game->IsRecovering());
    Advance(RECOVERY_PAUSE_MS);
    EXPECT_FALSE(game->IsRecovering());
    EXPECT_FALSE(game->IsTableGivenUp());
    EXPECT_TRUE(boxTexts.empty());
    EXPECT_TRUE(IsWindow(frame));
}

// Only unanswered resyncs give up; the exit record then tells the hall that a network failure
// ended the hand.
TEST_F(HostileServerTest, GivingUpTellsTheHallThatTheNetworkEndedTheHand) {
    ASSERT_TRUE(EnterRunningHand());
    autoAnswer = IDOK;
    const HWND frame = game->m_pMainWnd->GetSafeHwnd();
    game->Disconnect();
    game->OnRequestFailed();
    for (int i = 0; i < RECOVERY_TRIES; ++i)
        Advance(RECOVERY_PAUSE_MS);
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
    tavo::ui::ClearQuitForTesting();
    EXPECT_EQ(boxTexts.size(), 1u);
    const std::string exit = HallEvent("exit 1001");
    EXPECT_NE(exit.find("disconnected=1"), std::string::npos) << exit;
}

// What the boxes of a stall report saw: the second report comes while the first box is up.
struct StallBoxes {
    CGameNotifyHandler* handler = nullptr;
    Bytes body;
    std::vector<std::string> texts;
};

// A stall report ends the table once: a second report handled inside the first report's box
// (its loop dispatches what arrives meanwhile) is dropped, so one box shows and the exit record
// goes once; a report after the frame has gone is dropped as well.
TEST_F(HostileServerTest, AStallReportEndsTheTableOnce) {
    ASSERT_TRUE(EnterRunningHand());
    const HWND frame = game->m_pMainWnd->GetSafeHwnd();
    StallBoxes boxes;
    boxes.handler = game->GetNotifyHandler();
    boxes.body = Words({0, 0, 0, 0, 0, 0, 0, 0});
    tavo::ui::SetMessageBoxShownHookForTesting(
        [](const char* text, void* context) {
            auto* b = static_cast<StallBoxes*>(context);
            b->texts.push_back(text);
            // The first box is up: the second report comes now, inside its loop.
            if (b->texts.size() == 1) {
                b->handler->Dispatch(mjwire::GR_REPORT_STALL, b->body.data(),
                                     static_cast<int>(b->body.size()));
            }
            return true;
        },
        &boxes);
    boxes.handler->Dispatch(mjwire::GR_REPORT_STALL, boxes.body.data(),
                            static_cast<int>(boxes.body.size()));
    tavo::ui::SetMessageBoxShownHookForTesting(nullptr, nullptr);
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
    tavo::ui::ClearQuitForTesting();
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(game->IsTableGivenUp());
    EXPECT_NE(HallEvent("exit 1001"), "");
    std::string log = ClientLog();
    EXPECT_NE(log.find("GR_REPORT_STALL dropped: the table has ended already"), std::string::npos);
    EXPECT_EQ(log.find("exit record sent already"), std::string::npos);
    // After the frame has gone.
    boxes.handler->Dispatch(mjwire::GR_REPORT_STALL, boxes.body.data(),
                            static_cast<int>(boxes.body.size()));
    game->NotifyHallExit(nullptr);
    log = ClientLog();
    EXPECT_NE(log.find("exit record sent already"), std::string::npos);
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(game->GiveUpTable("again"), FALSE);
}

}  // namespace
