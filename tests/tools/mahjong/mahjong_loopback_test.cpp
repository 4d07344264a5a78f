// The mahjong tables behind the platform protocol, over loopback: scripted clients of the
// network library enter, start and play; the start data, the game record of the enter and
// resynchronisation replies and every push go to the right clients (a looker, the others, never
// the client whose own request made the move); robots and one person play a hand to its end on
// the driven clock; the game's faults come through the server's command switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "mahjong/wire/MahjongWire.h"
#include "rules/GameRecords.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/devserver/mahjonghost/MahjongHost.h"
#include "tools/devserver/protocol/PlatformProtocol.h"

using namespace mjwire;

namespace {

constexpr int kBarrier = 999001;  // a push after the event: who got nothing before it got nothing

std::string TableText() {
    std::string text =
        "[Room]\nGameId = 1\nRoomId = 101\nName = Room\nChairs = 4\n"
        "[Table 0]\nChair0 = 11\nChair1 = 12\nChair2 = 13\nChair3 = 14\n";
    for (int u : {11, 12, 13, 14, 31}) {
        text += "[User " + std::to_string(u) + "]\nName = P" + std::to_string(u) +
                "\nScore = 100\nSilver = 1000\n";
    }
    return text;
}

class MahjongLoopback : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        RegisterSocketWindowClass();
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    void TearDown() override {
        clients.clear();
        if (server) server->Stop();
        box.Clear();
        WSACleanup();
    }
    void Start(MahjongOptions options) {
        std::string error;
        ASSERT_TRUE(file.Parse(TableText(), &error)) << error;
        protocol = std::make_unique<CPlatformProtocol>(file);
        game = std::make_unique<CMahjongHost>(file, options, clock);
        protocol->SetGame(game.get());
        server = std::make_unique<CDevServer>(protocol.get());
        protocol->SetServer(server.get());
        ASSERT_TRUE(server->Start({}));
    }
    ScriptedClient& Enter(int user, int chair, bool looker = false, Bytes* reply = nullptr) {
        clients.push_back(std::make_unique<ScriptedClient>(server->GetPort()));
        ScriptedClient& c = *clients.back();
        EXPECT_EQ(c.Enter(user, 0, chair, looker, 1, 101, 0, reply), GRC_ENTER_OK) << user;
        return c;
    }
    RequestHeader Header(const ScriptedClient& c) const { return {c.userId, 101, 0, c.chair}; }
    // The next push of that id to the client, skipping others.
    Packet Next(ScriptedClient& c, int id) {
        Packet p;
        EXPECT_TRUE(box.WaitFor(c.Id(), id, &p)) << "push " << id << " to user " << c.userId;
        return p;
    }
    // What each client was pushed up to a barrier sent now to the whole table, by client.
    std::vector<std::vector<Packet>> Drain(const std::vector<ScriptedClient*>& cs) {
        EXPECT_EQ(cs.front()->Command("notify 0 raw " + std::to_string(kBarrier)), "ok");
        std::vector<std::vector<Packet>> got(cs.size());
        for (std::size_t i = 0; i < cs.size(); ++i) {
            Packet p;
            while (box.Next(cs[i]->Id(), &p) && p.id != kBarrier)
                got[i].push_back(p);
        }
        return got;
    }
    static int Count(const std::vector<Packet>& packets, int id) {
        return static_cast<int>(std::count_if(packets.begin(), packets.end(),
                                              [id](const Packet& p) { return p.id == id; }));
    }
    // One person at chair 0 (user 11), robots on the other chairs, short times, no deal pause.
    ScriptedClient& StartPersonAndRobots() {
        MahjongOptions options;
        options.seed = 9;
        options.robotChairs = 0xE;  // the users of chairs 1..3 are robots
        options.robotDelayMs = 0;
        options.turnSeconds = 3;
        options.claimSeconds = 3;
        options.dealMs = 0;
        Start(options);
        return Enter(11, 0);
    }
    // The driven clock runs until the hand has ended (the server plays a silent person's chair
    // after each time-out, the robots theirs); the table then.
    DevTable RunHandToItsEnd() {
        DevTable table;
        for (int step = 0; step < 36000; ++step) {
            Advance(100);
            EXPECT_TRUE(protocol->GetTable(0, &table));
            if (!table.handRunning) break;
        }
        return table;
    }
    // The person starts a hand (the robots are ready); its start data.
    rules::StartData StartHandOf(ScriptedClient& person) {
        EXPECT_TRUE(person.Tell(GR_START_GAME, Encode(PlainBody{Header(person)})));
        rules::StartData start{};
        const Packet p = Next(person, GN_GAME_START);
        EXPECT_TRUE(rules::DecodeStartData(p.data.data(), p.data.size(), start, nullptr));
        return start;
    }
    // The running hand played to its end (the person never moves); its result.
    rules::GameEndRecord EndHandOf(ScriptedClient& person) {
        EXPECT_FALSE(RunHandToItsEnd().handRunning);
        rules::GameEndRecord end{};
        rules::ChairResult results[rules::kRecordChairs];
        const Packet p = Next(person, GN_GAME_RESULT);
        EXPECT_TRUE(rules::DecodeGameEnd(p.data.data(), p.data.size(), end, results, nullptr));
        return end;
    }
    // `random-table 0 0`: the table's players are told, without start data.
    void RandomTable(ScriptedClient& person) {
        EXPECT_EQ(person.Command("random-table 0 0"), "ok");
        TablePlayersBlock block;
        const Packet p = Next(person, GN_RANDOM_TABLE);
        EXPECT_TRUE(DecodeTablePlayers(CWireReader(p.data.data(), static_cast<int>(p.data.size())),
                                       &block));
        EXPECT_EQ(block.startDataLength, 0);
    }
    void Advance(std::uint32_t ms) {
        for (; ms > 0; ms -= std::min<std::uint32_t>(ms, 100)) {
            clock.Advance(std::min<std::uint32_t>(ms, 100));
            protocol->Tick();
        }
    }

    CManualClock clock;
    TableFile file;
    std::unique_ptr<CPlatformProtocol> protocol;
    std::unique_ptr<CMahjongHost> game;
    std::unique_ptr<CDevServer> server;
    std::vector<std::unique_ptr<ScriptedClient>> clients;
    PacketBox box;
};

}  // namespace

TEST_F(MahjongLoopback, PlayersEnterStartAndPlayWithEachPushWhereItBelongs) {
    MahjongOptions options;
    options.seed = 5;
    Start(options);
    std::vector<ScriptedClient*> players;
    for (int c = 0; c < 4; ++c) {
        Bytes reply{1};
        players.push_back(&Enter(11 + c, c, false, &reply));
        EXPECT_TRUE(reply.empty());  // no hand runs: nothing to resume
    }
    ScriptedClient& looker = Enter(31, 0, true);
    box.Clear();
    // Each start waited for, so that the table has them all before the barrier.
    for (ScriptedClient* p : players)
        ASSERT_TRUE(p->Ask(GR_START_GAME, Encode(PlainBody{Header(*p)}), nullptr));
    std::vector<ScriptedClient*> everyone = players;
    everyone.push_back(&looker);
    const auto pushed = Drain(everyone);
    // Each player heard the others start, then got start data with its own hand only; the
    // looker none.
    std::vector<rules::StartData> starts(4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Count(pushed[c], GR_START_GAME), 3);
        ASSERT_EQ(Count(pushed[c], GN_GAME_START), 1);
        const Packet& p = pushed[c].back();
        ASSERT_EQ(p.id, GN_GAME_START);
        std::string error;
        ASSERT_TRUE(rules::DecodeStartData(p.data.data(), p.data.size(), starts[c], &error));
        EXPECT_NE(starts[c].handIds[0], -1);
    }
    ASSERT_EQ(pushed[4].back().id, GN_GAME_START);
    EXPECT_EQ(rules::GetInt32(&pushed[4].back().data[212]), -1);
    const int banker = starts[0].header.banker;
    EXPECT_EQ(starts[0].header.currentChair, banker);

    // The banker throws the first tile of its hand.
    ScriptedClient& b = *players[static_cast<std::size_t>(banker)];
    ThrowBody thrown;
    thrown.actor = {b.userId, 101, 0, banker, 0, 0, banker, b.userId};
    thrown.value = 2;
    thrown.tiles = {starts[static_cast<std::size_t>(banker)].handIds[0]};
    int result = 0;
    ASSERT_TRUE(b.Ask(GR_THROW_TILE, Encode(thrown), &result));
    EXPECT_EQ(result, GRC_OK);
    const auto afterThrow = Drain(everyone);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(Count(afterThrow[c], GN_TILE_THROWN), c == banker ? 0 : 1) << "client " << c;
    TileThrownNotice n;
    ASSERT_TRUE(Decode(afterThrow[4].back().data, &n, nullptr));
    EXPECT_EQ(n.tile, thrown.tiles[0]);

    // A second connection of the looker resumes with the game record; so does a resync.
    Bytes record;
    Enter(31, 0, true, &record);
    ASSERT_EQ(record.size(), rules::kGameRecordSize);
    EXPECT_EQ(rules::GetInt32(&record[4868]), -1);  // a looker not allowed sees no hand
    Bytes resync;
    ASSERT_TRUE(
        players[1]->Ask(GR_RESYNC_TABLE, Encode(PlainBody{Header(*players[1])}), &result, &resync));
    EXPECT_EQ(result, GRC_OK);
    ASSERT_EQ(resync.size(), rules::kGameRecordSize);
    EXPECT_EQ(rules::GetInt32(&resync[4868]), starts[1].handIds[0]);
    // A move out of turn gets its refusal.
    ASSERT_TRUE(b.Ask(GR_THROW_TILE, Encode(thrown), &result));
    EXPECT_EQ(result, GRC_THROW_REFUSED);
}

TEST_F(MahjongLoopback, OnePersonPlaysAHandAgainstThreeRobots) {
    ScriptedClient& person = StartPersonAndRobots();
    box.Clear();
    ASSERT_TRUE(person.Tell(GR_START_GAME, Encode(PlainBody{Header(person)})));
    Next(person, GN_GAME_START);
    // The person never moves: the server plays its chair after each time-out, the robots
    // theirs, to the end of the hand.
    const DevTable table = RunHandToItsEnd();
    EXPECT_FALSE(table.handRunning);
    EXPECT_EQ(table.rounds, 1);
    const Packet result = Next(person, GN_GAME_RESULT);
    EXPECT_EQ(result.data.size(), rules::kGameEndRecordSize + 4 * rules::kChairResultSize);
    Next(person, GN_PLAYER_SCORE);  // the platform's scores follow the result
    // Between hands a resync answers with the waiting table's record.
    Bytes waiting;
    int code = 0;
    ASSERT_TRUE(person.Ask(GR_RESYNC_TABLE, Encode(PlainBody{Header(person)}), &code, &waiting));
    EXPECT_EQ(code, GRC_OK);
    auto record = std::make_unique<rules::GameRecord>();
    std::string error;
    ASSERT_TRUE(rules::DecodeGameRecord(waiting.data(), waiting.size(), *record, &error)) << error;
    EXPECT_EQ(record->header.status & 1u, 0u);
    // The robots are ready for the next hand as soon as the person is.
    box.Clear();
    ASSERT_TRUE(person.Tell(GR_START_GAME, Encode(PlainBody{Header(person)})));
    Next(person, GN_GAME_START);
}

// A random table (`random-table 0 0`) while hand 2 runs: hand 2 ends as hand 2, and the next
// hand is the new table's first, numbered 1 as a new table's hands are; so is the hand after a
// random table between hands. Its body carries no start data.
TEST_F(MahjongLoopback, ARandomTableCountsItsHandsFromOne) {
    ScriptedClient& person = StartPersonAndRobots();
    // The person starts each hand and never moves: the server plays its chair to the end.
    const auto startHand = [&] { return StartHandOf(person).header.handNumber; };
    const auto endHand = [&] { return EndHandOf(person).handNumber; };
    EXPECT_EQ(startHand(), 1);
    EXPECT_EQ(endHand(), 1);
    EXPECT_EQ(startHand(), 2);
    RandomTable(person);
    EXPECT_EQ(endHand(), 2);
    EXPECT_EQ(startHand(), 1);
    EXPECT_EQ(endHand(), 1);
    RandomTable(person);
    EXPECT_EQ(startHand(), 1);
    EXPECT_EQ(endHand(), 1);
    EXPECT_EQ(startHand(), 2);
}

// A random table between hands, after a hand whose banker keeps the bank: the new table's hand 1
// is a deal of its own, not the table's first deal again, and its banker is thrown for afresh,
// in his first run.
TEST_F(MahjongLoopback, ARandomTableDealsItsFirstHandAfreshWithItsBankerThrownFor) {
    ScriptedClient& person = StartPersonAndRobots();
    const rules::StartData first = StartHandOf(person);
    ASSERT_EQ(first.header.handNumber, 1);
    rules::GameEndRecord end = EndHandOf(person);
    for (int hands = 1; end.nextBanker != end.banker && hands < 12; ++hands) {
        StartHandOf(person);
        end = EndHandOf(person);
    }
    ASSERT_EQ(end.nextBanker, end.banker) << "no banker kept the bank in 12 hands";
    RandomTable(person);
    const rules::StartData fresh = StartHandOf(person);
    EXPECT_EQ(fresh.header.handNumber, 1);
    EXPECT_EQ(fresh.header.bankerRun, 1);
    const auto sameDeal = [](const rules::StartData& a, const rules::StartData& b) {
        return std::equal(std::begin(a.handIds), std::end(a.handIds), std::begin(b.handIds)) &&
               std::equal(std::begin(a.header.dice), std::end(a.header.dice),
                          std::begin(b.header.dice));
    };
    EXPECT_FALSE(sameDeal(fresh, first));
}

TEST_F(MahjongLoopback, RobotsLetAPersonLeaveAndAreReadyForTheNextHand) {
    MahjongOptions options;
    options.seed = 9;
    options.robotChairs = 0xE;
    options.robotDelayMs = 0;
    Start(options);
    ScriptedClient& person = Enter(11, 0);
    ASSERT_TRUE(person.Ask(GR_START_GAME, Encode(PlainBody{Header(person)}), nullptr));
    const ExitRequestBody ask{Header(person), {}};
    ASSERT_TRUE(person.Ask(GR_EXIT_REQUEST, Encode(ask), nullptr));
    Advance(100);  // the robots agree
    SessionEndNotice n;
    ASSERT_TRUE(Decode(Next(person, GN_SESSION_END).data, &n, nullptr));
    EXPECT_EQ(n.chair, 0);
    EXPECT_EQ(n.forced, 0);
    DevTable table;
    ASSERT_TRUE(protocol->GetTable(0, &table));
    EXPECT_FALSE(table.handRunning);
    // The person starts again: the robots are ready.
    ASSERT_TRUE(person.Ask(GR_START_GAME, Encode(PlainBody{Header(person)}), nullptr));
    Next(person, GN_GAME_START);
}

TEST_F(MahjongLoopback, TheGamesFaultsComeThroughTheCommandSwitch) {
    MahjongOptions options;
    options.seed = 5;
    Start(options);
    std::vector<ScriptedClient*> players;
    for (int c = 0; c < 4; ++c)
        players.push_back(&Enter(11 + c, c));
    EXPECT_EQ(players[0]->Command("game-fault drop-push:221170:1"), "ok");
    EXPECT_EQ(players[0]->Command("game-fault drop-push 0").rfind("error", 0), 0u);
    EXPECT_EQ(players[0]->Command("fault 221080 refuse 229450"), "ok");
    // Each start waited for, so that the table has them all before the barrier.
    for (ScriptedClient* p : players)
        ASSERT_TRUE(p->Ask(GR_START_GAME, Encode(PlainBody{Header(*p)}), nullptr));
    const auto started = Drain(players);
    rules::StartData start;
    ASSERT_EQ(started[0].back().id, GN_GAME_START);
    ASSERT_TRUE(rules::DecodeStartData(started[0].back().data.data(), started[0].back().data.size(),
                                       start, nullptr));
    const int banker = start.header.banker;
    ScriptedClient& b = *players[static_cast<std::size_t>(banker)];
    rules::StartData bankerStart;
    const Packet& own = started[static_cast<std::size_t>(banker)].back();
    ASSERT_TRUE(rules::DecodeStartData(own.data.data(), own.data.size(), bankerStart, nullptr));
    ThrowBody thrown;
    thrown.actor = {b.userId, 101, 0, banker, 0, 0, banker, b.userId};
    thrown.value = 2;
    thrown.tiles = {bankerStart.handIds[0]};
    int result = 0;
    // The platform's fault refuses the first throw; it has no effect.
    ASSERT_TRUE(b.Ask(GR_THROW_TILE, Encode(thrown), &result));
    EXPECT_EQ(result, GRC_THROW_REFUSED);
    ASSERT_TRUE(b.Ask(GR_THROW_TILE, Encode(thrown), &result));
    EXPECT_EQ(result, GRC_OK);
    // The game's fault drops that throw's push to chair 1 only.
    const auto afterThrow = Drain(players);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Count(afterThrow[c], GN_TILE_THROWN), c == banker || c == 1 ? 0 : 1)
            << "chair " << c;
    }
}

// `hand 0 end` while a hand runs ends it as the game ends a hand: every client gets the drawn
// hand's result and then the platform's scores, which carry the result's changes (the command's
// changes, when it gives any, are the result's); the robots stop, `status` agrees, a second end
// finds no hand, and the next hand starts as after any end.
TEST_F(MahjongLoopback, TheHandEndCommandEndsTheHandThroughTheGame) {
    struct Case {
        std::string command;
        bool given;  // the changes below are the command's, else the drawn hand's own
        int score[4];
        int silver[4];
    };
    const Case cases[] = {
        {"hand 0 end", false, {}, {}},
        {"hand 0 end 0:30:300 1:-30 2:-5:-50 9:7", true, {30, -30, -5, 0}, {300, 0, -50, 0}},
    };
    ScriptedClient& person = StartPersonAndRobots();
    int scores[4] = {100, 100, 100, 100}, silver[4] = {1000, 1000, 1000, 1000};
    for (int hand = 1; hand <= 2; ++hand) {
        const Case& c = cases[hand - 1];
        SCOPED_TRACE(c.command);
        EXPECT_EQ(StartHandOf(person).header.handNumber, hand);
        Advance(12000);  // the robots and the server play for a while
        const auto before = Drain({&person})[0];
        EXPECT_GT(Count(before, GN_TILE_THROWN), 0);
        EXPECT_EQ(Count(before, GN_GAME_RESULT), 0);
        ASSERT_EQ(person.Command(c.command), "ok");
        // The game's end of the hand, then the platform's, and nothing else.
        const auto end = Drain({&person})[0];
        ASSERT_EQ(end.size(), 2u);
        ASSERT_EQ(end[0].id, GN_GAME_RESULT);
        ASSERT_EQ(end[1].id, GN_PLAYER_SCORE);
        rules::GameEndRecord result{};
        rules::ChairResult results[rules::kRecordChairs];
        std::string error;
        ASSERT_TRUE(
            rules::DecodeGameEnd(end[0].data.data(), end[0].data.size(), result, results, &error))
            << error;
        EXPECT_EQ(result.endFlags & 0x2, 0x2);  // drawn
        EXPECT_EQ(result.handNumber, hand);
        std::vector<ScoreEntry> entries;
        ASSERT_TRUE(DecodeScoreNotice(
            CWireReader(end[1].data.data(), static_cast<int>(end[1].data.size())), &entries));
        ASSERT_EQ(entries.size(), 4u);
        for (int chair = 0; chair < 4; ++chair) {
            if (c.given) {
                EXPECT_EQ(result.totalScoreChange[chair], c.score[chair]) << "chair " << chair;
                EXPECT_EQ(result.totalSilverChange[chair], c.silver[chair]) << "chair " << chair;
            }
            scores[chair] += result.totalScoreChange[chair];
            silver[chair] += result.totalSilverChange[chair];
            EXPECT_EQ(entries[static_cast<std::size_t>(chair)].userId, 11 + chair);
            EXPECT_EQ(entries[static_cast<std::size_t>(chair)].score, scores[chair]);
            EXPECT_EQ(entries[static_cast<std::size_t>(chair)].silver, silver[chair]);
        }
        EXPECT_EQ(person.Command("status 0")
                      .rfind("ok table 0 hand 0 rounds " + std::to_string(hand) + " seats", 0),
                  0u);
        EXPECT_EQ(person.Command("settlement 0 " + std::to_string(hand)).rfind("ok winner", 0), 0u);
        // The hand is over for the robots and the server too: nothing more comes of it.
        Advance(60000);
        EXPECT_EQ(person.Command("hand 0 end"), "error no hand runs");
        const auto after = Drain({&person})[0];
        std::string ids;
        for (const Packet& p : after)
            ids += " " + std::to_string(p.id);
        EXPECT_EQ(ids, "");
    }
}
