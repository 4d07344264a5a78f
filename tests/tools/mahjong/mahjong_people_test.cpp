// The people around a hand: lookers (what each may see), players who ask leave, leave, lose
// their connection or come back; the game-level faults; and deals that replay from the seed or
// the deck file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "MahjongTestSupport.h"
#include "rules/IniFile.h"

using namespace mjtest;
using namespace mjwire;

namespace {

std::vector<int> HandOf(const Bytes& startData) {
    rules::StartData data;
    std::string error;
    EXPECT_TRUE(rules::DecodeStartData(startData.data(), startData.size(), data, &error)) << error;
    return {data.handIds, data.handIds + rules::kHandSlots};
}

// Lets a looker see the chair's tiles: it asks, the player allows.
void Allow(CTableHarness& h, std::uint32_t looker, int chair, int allow = 1) {
    CScriptedClient asker(*h.table, {looker, kRoom, kTable, chair, true});
    ASSERT_EQ(asker.Send(GR_ASK_KANPAI, Encode(PlainBody{asker.Header()})).result, GRC_OK);
    EXPECT_EQ(h.out.Of(GR_ASK_KANPAI, h.User(chair)).size(), 1u);
    const AnswerKanpaiBody answer{h.Client(chair).Header(), static_cast<std::int32_t>(looker),
                                  allow};
    ASSERT_EQ(h.Client(chair).Send(GR_ANSWER_KANPAI, Encode(answer)).result, GRC_OK);
}

}  // namespace

TEST(MahjongPeople, EachLookerSeesWhatItIsAllowedTo) {
    TableSetup setup;
    setup.options.seed = 17;
    CTableHarness h(setup);
    const int watched = 2;
    ASSERT_TRUE(h.table->AddLooker(2001, watched));  // may not see the tiles
    ASSERT_TRUE(h.table->AddLooker(2002, watched));
    Allow(h, 2002, watched);
    h.StartAll();
    const auto hand = h.Hand(watched);
    const auto hidden = HandOf(h.out.Of(GN_GAME_START, 2001)[0].body);
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), -1), rules::kHandSlots);
    const auto shown = HandOf(h.out.Of(GN_GAME_START, 2002)[0].body);
    EXPECT_TRUE(std::equal(hand.begin(), hand.end(), shown.begin()));
    // The game record of a looker entering the running hand: likewise.
    const Bytes record1 = h.table->EnterRecord(2001), record2 = h.table->EnterRecord(2002);
    ASSERT_EQ(record1.size(), rules::kGameRecordSize);
    EXPECT_EQ(rules::GetInt32(&record1[4868]), -1);
    EXPECT_EQ(rules::GetInt32(&record2[4868]), hand[0]);

    // The watched chair catches: the allowed looker sees the face.
    while (h.Logic().GetCurrentChair() != watched ||
           !(h.Logic().m_dwStatus & rules::ST_CLAIMS_OPEN))
        ASSERT_TRUE(h.PassiveMove());
    h.out.pushes.clear();
    h.PassiveMove();
    const int caught = h.Caught();
    ASSERT_GE(caught, 0);
    EXPECT_EQ(Read<TileCaughtNotice>(h.out.Of(GN_TILE_CAUGHT, 2001)[0].body).tile, -1);
    EXPECT_EQ(Read<TileCaughtNotice>(h.out.Of(GN_TILE_CAUGHT, 2002)[0].body).tile, caught);

    // A looker allowed during the hand gets the hand at once; a refusal tells the asker only.
    ASSERT_TRUE(h.table->AddLooker(2003, watched));
    h.out.pushes.clear();
    Allow(h, 2001, watched, 0);
    EXPECT_EQ(Read<AnswerKanpaiBody>(h.out.Of(GN_KANPAI_ANSWER, 2001)[0].body).allow, 0);
    EXPECT_EQ(h.out.Count(GN_HAND_SYNC), 0);
    CScriptedClient asker(*h.table, {2003, kRoom, kTable, watched, true});
    ASSERT_EQ(asker.Send(GR_ASK_KANPAI, Encode(PlainBody{asker.Header()})).result, GRC_OK);
    const AnswerKanpaiBody answer{h.Client(watched).Header(), 2003, 1};
    ASSERT_EQ(h.Client(watched).Send(GR_ANSWER_KANPAI, Encode(answer)).result, GRC_OK);
    EXPECT_EQ(Read<AnswerKanpaiBody>(h.out.Of(GN_KANPAI_ANSWER, 2003)[0].body).allow, 1);
    const auto sync = Read<HandSyncNotice>(h.out.Of(GN_HAND_SYNC, 2003)[0].body);
    EXPECT_EQ(sync.chair, watched);
    EXPECT_EQ(sync.tiles, h.Hand(watched));
    // An answer nobody asked for is refused.
    EXPECT_EQ(h.Client(watched).Send(GR_ANSWER_KANPAI, Encode(answer)).result, GRC_REQUEST_FAILED);
}

TEST(MahjongPeople, ALeaveVoteLetsThePlayerGoWhenEveryoneAgrees) {
    TableSetup setup;
    setup.options.seed = 19;
    CTableHarness h(setup);
    ASSERT_TRUE(h.table->AddLooker(2001, 0));
    h.StartAll();
    ExitRequestBody ask{h.Client(0).Header(), {}};
    std::snprintf(ask.reason, sizeof ask.reason, "%s", "家里有事");
    ASSERT_EQ(h.Client(0).Send(GR_EXIT_REQUEST, Encode(ask)).result, GRC_OK);
    for (int c = 1; c < 4; ++c) {
        const auto pushed = Read<ExitRequestBody>(h.out.Of(GR_EXIT_REQUEST, h.User(c))[0].body);
        EXPECT_STREQ(pushed.reason, "家里有事");
    }
    // The log is UTF-8: the reason (GBK, as this file's texts) is written in it as UTF-8.
    EXPECT_TRUE(h.out.Logged(reinterpret_cast<const char*>(u8"asks leave: \"家里有事\"")));
    EXPECT_EQ(h.out.Count(GR_EXIT_REQUEST, 2001), 0);  // lookers have no vote
    EXPECT_EQ(h.out.Count(GR_EXIT_REQUEST, h.User(0)), 0);
    // One refusal ends the vote; the hand goes on.
    ExitReplyBody no{h.Client(1).Header(), static_cast<std::int32_t>(h.User(0)), 0};
    ASSERT_EQ(h.Client(1).Send(GR_EXIT_REPLY, Encode(no)).result, GRC_OK);
    EXPECT_EQ(h.out.Count(GR_EXIT_REPLY, h.User(0)), 1);
    EXPECT_EQ(h.Client(2).Send(GR_EXIT_REPLY, Encode(no)).result, GRC_REQUEST_FAILED);
    EXPECT_TRUE(h.table->IsHandRunning());
    // Asked again, everyone agrees: the hand ends without a settlement and everyone, the leaver
    // too, gets the session end.
    ASSERT_EQ(h.Client(0).Send(GR_EXIT_REQUEST, Encode(ask)).result, GRC_OK);
    for (int c = 1; c < 4; ++c) {
        const ExitReplyBody yes{h.Client(c).Header(), static_cast<std::int32_t>(h.User(0)), 1};
        ASSERT_EQ(h.Client(c).Send(GR_EXIT_REPLY, Encode(yes)).result, GRC_OK);
    }
    EXPECT_FALSE(h.table->IsHandRunning());
    EXPECT_EQ(h.out.Count(GN_GAME_RESULT), 0);
    for (std::uint32_t user : {h.User(0), h.User(1), h.User(2), h.User(3), 2001u}) {
        const auto end = Read<SessionEndNotice>(h.out.Of(GN_SESSION_END, user)[0].body);
        EXPECT_EQ(end.chair, 0);
        EXPECT_EQ(end.forced, 0);
        EXPECT_EQ(end.pointsChange, 0);
    }
}

TEST(MahjongPeople, RobotsAgreeToALeaveVote) {
    TableSetup setup;
    setup.options.robotChairs = 0xE;  // chairs 1..3
    setup.options.robotDelayMs = 500;
    CTableHarness h(setup);
    h.StartAll();
    h.Advance(600);  // the robots start
    ASSERT_TRUE(h.table->IsHandRunning());
    ExitRequestBody ask{h.Client(0).Header(), {}};
    ASSERT_EQ(h.Client(0).Send(GR_EXIT_REQUEST, Encode(ask)).result, GRC_OK);
    h.Advance(2000);
    EXPECT_FALSE(h.table->IsHandRunning());
    EXPECT_EQ(h.out.Count(GR_EXIT_REPLY, h.User(0)), 3);
    EXPECT_EQ(h.out.Count(GN_SESSION_END, h.User(0)), 1);
}

// A client shows a hand's dice and deal (about 3.6 s) before it can show a move: robots make
// their first move of the hand only 4.5 s after its start when a client got the start data; a
// table of robots alone does not wait.
TEST(MahjongPeople, RobotsMoveOnlyOnceTheClientsHaveShownTheDeal) {
    struct Case {
        const char* name;
        unsigned robotChairs;
        std::uint32_t quietMs;  // from the start, the banker (a robot) has not thrown yet
    };
    for (const Case& c : {Case{"a person at chair 0", 0xE, 4400}, Case{"robots alone", 0xF, 0}}) {
        SCOPED_TRACE(c.name);
        TableSetup setup;
        setup.options.seed = 11;
        setup.options.robotChairs = c.robotChairs;
        setup.options.robotDelayMs = 100;
        CTableHarness h(setup);
        h.StartAll();
        for (int i = 0; i < 10 && !h.table->IsHandRunning(); ++i)
            h.Advance(100);  // the robots press start
        ASSERT_TRUE(h.table->IsHandRunning());
        const int banker = h.Logic().m_nBanker;
        ASSERT_TRUE(h.table->IsRobotChair(banker));
        h.Advance(c.quietMs);
        EXPECT_EQ(h.Hand(banker).size(), 14u);
        h.Advance(300);
        EXPECT_EQ(h.Hand(banker).size(), 13u);
    }
}

TEST(MahjongPeople, APlayerWhoLeavesTheHandForfeitsIt) {
    TableSetup setup;
    setup.options.seed = 23;
    CTableHarness h(setup);
    h.StartAll();
    bool abandoned = false;
    h.table->onHandAbandoned = [&] { abandoned = true; };
    h.table->RemoveUser(h.User(2));
    EXPECT_TRUE(abandoned);
    EXPECT_FALSE(h.table->IsHandRunning());
    EXPECT_EQ(h.out.Count(GN_SESSION_END, h.User(2)), 0);
    const auto end = Read<SessionEndNotice>(h.out.Of(GN_SESSION_END, h.User(0))[0].body);
    EXPECT_EQ(end.chair, 2);
    EXPECT_EQ(end.forced, 1);
    EXPECT_EQ(end.pointsChange, -16);
    EXPECT_EQ(end.silverChange, 0);  // not a silver game
}

TEST(MahjongPeople, APlayerWhoseConnectionBreaksKeepsTheSeat) {
    TableSetup setup;
    setup.options.seed = 29;
    CTableHarness h(setup);
    h.StartAll();
    h.table->SetConnected(h.User(1), false);
    for (int c : {0, 2, 3}) {
        const auto e = Read<TableEventBody>(h.out.Of(GR_TABLE_EVENT, h.User(c))[0].body);
        EXPECT_EQ(e.header.chair, 1);
        EXPECT_EQ(e.code, TABLE_EVENT_PLAYER_LEFT);
    }
    EXPECT_TRUE(h.table->IsHandRunning());
    h.out.pushes.clear();
    // Pushes skip the missing client; back, it resumes with the game record and says so.
    h.PassiveMove();
    EXPECT_EQ(h.out.Count(GN_TILE_THROWN, h.User(1)), 0);
    h.table->SetConnected(h.User(1), true);
    EXPECT_EQ(h.table->EnterRecord(h.User(1)).size(), rules::kGameRecordSize);
    const TableEventBody back{h.Client(1).Header(), TABLE_EVENT_PLAYER_BACK};
    ASSERT_EQ(h.Client(1).Send(GR_TABLE_EVENT, Encode(back)).result, GRC_OK);
    EXPECT_EQ(h.out.Count(GR_TABLE_EVENT, h.User(0)), 1);
    EXPECT_EQ(h.out.Count(GR_TABLE_EVENT, h.User(1)), 0);
    // A client announces nothing else.
    const TableEventBody other{h.Client(1).Header(), TABLE_EVENT_FOLLOW_BANKER};
    EXPECT_EQ(h.Client(1).Send(GR_TABLE_EVENT, Encode(other)).result, GRC_REQUEST_FAILED);
}

TEST(MahjongPeople, FaultsDropOrDelayANotificationOrAConnection) {
    TableSetup setup;
    setup.options.seed = 37;
    CTableHarness h(setup);
    const int banker = [&] {
        h.StartAll();
        return h.Logic().m_nBanker;
    }();
    const int next = (banker + 3) % 4, other = (banker + 2) % 4;
    h.table->AddFault({GameFault::DropPush, GN_TILE_THROWN, 0, next, 0});
    h.table->AddFault({GameFault::DelayPush, GN_TILE_CAUGHT, 3000, other, 0});
    h.table->AddFault({GameFault::DropConnection, 0, 0, other, 2});
    h.PassiveMove();  // the banker throws (move 1)
    EXPECT_EQ(h.out.Count(GN_TILE_THROWN, h.User(next)), 0);
    EXPECT_EQ(h.out.Count(GN_TILE_THROWN, h.User(other)), 1);
    h.PassiveMove();  // the next chair catches (move 2)
    EXPECT_EQ(h.out.dropped, std::vector<std::uint32_t>{h.User(other)});
    EXPECT_EQ(h.out.Count(GN_TILE_CAUGHT, h.User(other)), 0);
    h.Advance(2900);
    EXPECT_EQ(h.out.Count(GN_TILE_CAUGHT, h.User(other)), 0);
    h.Advance(100);
    EXPECT_EQ(h.out.Count(GN_TILE_CAUGHT, h.User(other)), 1);
    // Each fault applied once.
    h.PlayPassively(4);
    EXPECT_GE(h.out.Count(GN_TILE_THROWN, h.User(next)), 1);
    EXPECT_EQ(h.out.dropped.size(), 1u);

    GameFault parsed;
    EXPECT_TRUE(ParseGameFault("delay-push:229160:3000:2", &parsed));
    EXPECT_EQ(parsed.kind, GameFault::DelayPush);
    EXPECT_EQ(parsed.ms, 3000);
    EXPECT_EQ(parsed.chair, 2);
    EXPECT_FALSE(ParseGameFault("drop-connection:4:1", &parsed));
    EXPECT_FALSE(ParseGameFault("drop-push", &parsed));
}

TEST(MahjongPeople, TheSeedAndTheDeckFileReplayADeal) {
    auto deal = [](const MahjongOptions& options) {
        TableSetup setup;
        setup.options = options;
        CTableHarness h(setup);
        h.StartAll();
        std::vector<int> all;
        for (int c = 0; c < 4; ++c) {
            const auto hand = h.Hand(c);
            all.insert(all.end(), hand.begin(), hand.end());
        }
        all.push_back(h.Logic().m_nBanker);
        for (int die : h.Logic().m_nDice)
            all.push_back(die);
        return all;
    };
    MahjongOptions options;
    options.seed = 41;
    const auto first = deal(options);
    EXPECT_EQ(deal(options), first);
    options.seed = 42;
    EXPECT_NE(deal(options), first);

    // The deck file records the deal; marked "Made", it deals it again whatever the seed.
    const std::string path = std::string(TAVO_BINARY_DIR) + "/testhome/mahjong-deck.ini";
    std::remove(path.c_str());
    options.seed = 41;
    options.deckFile = path;
    EXPECT_EQ(deal(options), first);
    rules::IniFile file(path);
    EXPECT_FALSE(file.GetString("Card", "Total", "", 4095).empty());
    EXPECT_EQ(file.GetString("Server", "Seconds", "", 32),
              std::to_string(CGameTime::DealSeconds(41, kTable, 1)));
    ASSERT_TRUE(file.WriteString("Card", "Made", "1"));
    options.seed = 43;
    EXPECT_EQ(deal(options), first);
    std::remove(path.c_str());
}
