// Sit-downs, stand-ups and lookers coming and going between hands, in the orders a server (or
// two channels, the server and the hall) can deliver them: after each, the application's seat
// and looker records, the player list, the score board and the seats round the table agree, each
// user holding one place; and a hand started then names its banker in the chat and on the seat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/AdvertBetView.h"
#include "framework/GameChatView.h"
#include "framework/GamePlayerView.h"
#include "framework/wire/WireRecords.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/MJNotifyHandler.h"
#include "mahjong/wire/MahjongWire.h"
#include "platform/ui/uithread.h"
#include "tests/mahjong/LocalTableClient.h"

namespace {

using mj_test::Bytes;

// The game's handler, counting the notifications that reached the client.
class CountingHandler : public CGameNotifyHandlerEx {
public:
    int count = 0;
    void Dispatch(int id, void* body, int length) override {
        ++count;
        CGameNotifyHandlerEx::Dispatch(id, body, length);
    }
};

class SeatsApp : public mj_test::TestGameApp {
public:
    CountingHandler handler;
    CGameNotifyHandler* GetNotifyHandler() override { return &handler; }
};

// One push: a sit-down ('S'), a stand-up ('U'), a looker's leave ('L', the server's), or a
// looker entering ('E', the hall's; the chair is the one watched).
struct Step {
    char kind;
    int user;
    int chair;
};

// The name every sit-down gives its user.
std::string NameOf(int user) {
    return "user" + std::to_string(user);
}

class SeatsTest : public mj_test::LocalTableClientTest<SeatsApp> {
protected:
    void SetUp() override {
        mj_test::LocalTableClientTest<SeatsApp>::SetUp();
        // The hands are started and ended by the test alone.
        FreezeClock();
    }

    // Queues a notification to the client; Settle() waits until all queued arrived.
    void Queue(int id, const Bytes& body) {
        ASSERT_EQ(server.Command("notify 0 raw " + std::to_string(id) + " " + mj_test::Hex(body))
                      .rfind("ok", 0),
                  0u);
        ++m_queued;
    }
    void Settle() {
        ASSERT_TRUE(Until([this] { return client->handler.count >= m_queued; }));
        tavo::ui::PumpPending();
    }
    void Apply(const Step& step) {
        if (step.kind == 'E') {
            ASSERT_EQ(HallCommand("looker-enter 1001 " + std::to_string(step.user) + " " +
                                  std::to_string(step.chair)),
                      "ok");
            ASSERT_TRUE(Until([&] { return LookerOf(step.user) == step.chair; }));
            return;
        }
        CWireWriter body;
        if (step.kind == 'S') {
            PlayerWireRecord wire{};
            wire.userId = step.user;
            wire.chair = step.chair;
            wire.portrait = 1;
            wire.score = step.user % 97;
            std::snprintf(wire.name, sizeof wire.name, "%s", NameOf(step.user).c_str());
            unsigned char bytes[PLAYER_WIRE_RECORD_SIZE];
            EncodePlayerWire(wire, bytes);
            Queue(GN_PLAYER_SIT_DOWN, Bytes(bytes, bytes + sizeof bytes));
        } else if (step.kind == 'U') {
            EncodeStandUp(StandUpNotice{step.user, step.chair, 0}, body);
            Queue(GN_PLAYER_STAND_UP, Bytes(body.Data(), body.Data() + body.Length()));
        } else {
            EncodeUserNotice(step.user, body);
            Queue(GN_LOOKER_LEAVE, Bytes(body.Data(), body.Data() + body.Length()));
        }
    }

    // The chair a looker watches (-1 when the user is no looker).
    int LookerOf(int user) const {
        for (int i = 0; i < MAX_LOOKERS; ++i) {
            const PlayerRecord* r = client->GetLookerRecord(i);
            if (user != 0 && r->userId == user) return r->chair;
        }
        return -1;
    }
    std::vector<int> Seats() const {
        std::vector<int> users;
        for (int chair = 0; chair < 4; ++chair)
            users.push_back(client->GetChairUserId(chair));
        return users;
    }
    std::map<int, int> Lookers() const {
        std::map<int, int> lookers;
        for (int i = 0; i < MAX_LOOKERS; ++i) {
            const PlayerRecord* r = client->GetLookerRecord(i);
            if (r->userId != 0) lookers[r->userId] = r->chair;
        }
        return lookers;
    }
    static std::vector<int> RowUsers(CColumnListCtrl& list) {
        std::vector<int> users;
        for (int row = 0; row < list.GetItemCount(); ++row)
            users.push_back(static_cast<int>(list.GetItemData(row)));
        std::sort(users.begin(), users.end());
        return users;
    }

    // One place per user; the player list has one row for each seated player and looker; the
    // score board one for each seated player; every seat round the table shows its chair's
    // player; every looker's row names the player watched.
    void ExpectAgreement() {
        std::map<int, int> places;
        std::vector<int> seated, everyone;
        for (int chair = 0; chair < MAX_CHAIRS; ++chair) {
            const PlayerRecord* seat = client->GetSeat(chair);
            if (seat->userId == 0) continue;
            EXPECT_LT(chair, 4) << seat->userId;
            EXPECT_EQ(seat->chair, chair);
            ++places[seat->userId];
            seated.push_back(seat->userId);
        }
        for (const auto& [user, chair] : Lookers())
            ++places[user];
        for (const auto& [user, count] : places) {
            EXPECT_EQ(count, 1) << "places of user " << user;
            everyone.push_back(user);
        }
        std::sort(seated.begin(), seated.end());
        CGamePlayerView* players = MainFrame()->GetPlayerView();
        EXPECT_EQ(RowUsers(players->GetList()), everyone);
        auto* board = dynamic_cast<CAdvertBetView*>(MainFrame()->GetAdvertView());
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(RowUsers(board->GetScoreList()), seated);
        CMJSeatPanel* seats = client->GetSeatPanel();
        for (int position = 0; position < 4; ++position) {
            const int chair = seats->ChairFromPosition(position);
            const SeatRecord* seat = seats->Seat(position);
            EXPECT_EQ(seat->userId, client->GetChairUserId(chair)) << "position " << position;
            EXPECT_EQ(client->m_game.GetSeatName(position), client->GetChairName(chair).str())
                << "position " << position;
        }
        CColumnListCtrl& list = players->GetList();
        const int watched = list.FindColumn("旁观对象");
        ASSERT_GE(watched, 0);
        for (const auto& [user, chair] : Lookers()) {
            const int row = list.FindItemByData(static_cast<DWORD>(user));
            ASSERT_GE(row, 0) << user;
            EXPECT_EQ(list.GetItemText(row, watched), client->GetChairName(chair)) << user;
        }
    }

    // Starts hand `hand` with the banker at a chair: the chat's hand line names the chair's
    // player, and so does the banker's seat; the hand then ends in a draw and the table waits.
    void ExpectHandNames(int hand, int banker, const std::string& name) {
        StartHand(hand, banker, name);
        EndHand(hand, banker);
    }
    void StartHand(int hand, int banker, const std::string& name) {
        DealHand(hand, banker, name);
        CMJSeatPanel* seats = client->GetSeatPanel();
        EXPECT_EQ(client->m_game.GetSeatName(seats->PositionFromChair(banker)), name);
    }
    // Hand `hand` starts with the banker at a chair; the chat's hand line names the banker so.
    void DealHand(int hand, int banker, const std::string& name) {
        rules::StartData start = mj_test::StartRecord();
        start.header.handNumber = hand;
        start.header.banker = start.header.currentChair = banker;
        for (int chair = 0; chair < 4; ++chair)
            start.handCount[chair] = chair == banker ? 14 : 13;
        // The own hand (chair 0) holds the banker's fourteenth tile when it is the banker's.
        start.handIds[13] = banker == 0 ? 27 : -1;
        Queue(mjwire::GN_GAME_START, mj_test::Encode(start));
        Settle();
        ASSERT_TRUE(client->IsGameRunning());
        const std::string line = "【第" + std::to_string(hand) + "局】庄：" + name + " ";
        EXPECT_NE(ChatText().find(line), std::string::npos) << line << "\n" << ChatText();
    }
    void EndHand(int hand, int banker) {
        rules::GameEndRecord end{};
        end.endFlags = 0x2;
        end.handNumber = hand;
        end.banker = banker;
        end.chairResultCount = 4;
        Queue(mjwire::GN_GAME_RESULT, mj_test::EncodeEnd(end));
        Settle();
        ASSERT_NE(client->m_game.m_pResultDlg, nullptr);
        client->m_game.m_pResultDlg->SendMessage(WM_COMMAND, IDOK, 0);
        tavo::ui::PumpPending();
        ASSERT_FALSE(client->IsGameRunning());
    }

    std::string ChatText() const {
        CChatRichEdit& log = MainFrame()->GetChatView()->GetLog();
        log.SetSel(0, -1);
        const CString text = log.GetSelText();
        log.SetSel(-1, -1);
        return text.str();
    }

    int m_queued = 0;
};

// The table at the start: users 1001 (this client) to 1004 on chairs 0 to 3, 1005 watching
// chair 0. Each row's pushes follow the rows before it.
TEST_F(SeatsTest, RareOrdersLeaveSeatsRecordsAndListsAgreeAndHandsNameTheirPlayers) {
    ASSERT_EQ(Seats(), (std::vector<int>{1001, 1002, 1003, 1004}));
    ASSERT_EQ(Lookers(), (std::map<int, int>{{1005, 0}}));
    // Each row: its pushes, the chairs' users and the lookers (user, chair watched) after them,
    // a text the chat then shows so many times (none: not checked), the banker of the hand
    // started then and the banker's name.
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::vector<int> seats;
        std::map<int, int> lookers;
        std::pair<std::string, int> chat;
        int banker;
        std::string bankerName;
    } cases[] = {
        {"a sit-down on a held chair replaces its holder, whose late stand-up changes nothing",
         {{'S', 2001, 1}, {'U', 1002, 1}},
         {1001, 2001, 1003, 1004},
         {{1005, 0}},
         {"南山松[老松]离开第1桌", 1},
         1,
         "user2001"},
        {"stand-ups of someone gone, of someone seated at another chair, and of user 0",
         {{'U', 1002, 1}, {'U', 1003, 1}, {'U', 1004, 2}, {'U', 0, 2}},
         {1001, 2001, 1003, 1004},
         {{1005, 0}},
         {},
         2,
         "西湖月"},
        {"a stand-up naming a looker's watched chair leaves the looker and the chair",
         {{'U', 1005, 0}},
         {1001, 2001, 1003, 1004},
         {{1005, 0}},
         {"看客甲退出旁观", 0},
         0,
         "东风客"},
        {"the same user sitting at the same chair twice keeps one place",
         {{'S', 1003, 2}, {'S', 1003, 2}},
         {1001, 2001, 1003, 1004},
         {{1005, 0}},
         {},
         2,
         "user1003"},
        {"a user sitting at another, held chair moves there; the late stand-ups change nothing",
         {{'S', 2001, 3}, {'U', 2001, 1}, {'U', 1004, 3}},
         {1001, 0, 1003, 2001},
         {{1005, 0}},
         {},
         3,
         "user2001"},
        {"a looker who sits down leaves the lookers; the late looker's leave changes nothing",
         {{'S', 1005, 1}, {'L', 1005, 0}},
         {1001, 1005, 1003, 2001},
         {},
         {"看客甲退出旁观", 1},
         1,
         "user1005"},
        {"a seated player entering as a looker stands up; the late stand-up changes nothing",
         {{'E', 1003, 1}, {'U', 1003, 2}},
         {1001, 1005, 0, 2001},
         {{1003, 1}},
         {"西湖月进入旁观", 1},
         1,
         "user1005"},
        {"the watched chair changes hands: the looker's row names the new player",
         {{'S', 2002, 1}},
         {1001, 2002, 0, 2001},
         {{1003, 1}},
         {},
         1,
         "user2002"},
        {"a looker entering again, at another chair, keeps one place",
         {{'E', 1003, 3}},
         {1001, 2002, 0, 2001},
         {{1003, 3}},
         {},
         3,
         "user2001"},
        {"this client's chair taken by another, this client elsewhere or standing up: ignored",
         {{'S', 2003, 0}, {'S', 1001, 2}, {'U', 1001, 0}},
         {1001, 2002, 0, 2001},
         {{1003, 3}},
         {},
         0,
         "东风客"},
        {"chairs the table does not have, and user 0: ignored",
         {{'S', 2004, 4}, {'S', 2004, 7}, {'S', 0, 1}},
         {1001, 2002, 0, 2001},
         {{1003, 3}},
         {},
         1,
         "user2002"},
    };
    int hand = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Step& step : c.steps)
            Apply(step);
        Settle();
        EXPECT_EQ(Seats(), c.seats);
        EXPECT_EQ(Lookers(), c.lookers);
        ExpectAgreement();
        if (!c.chat.first.empty()) {
            const std::string chat = ChatText();
            int seen = 0;
            for (auto at = chat.find(c.chat.first); at != std::string::npos;
                 at = chat.find(c.chat.first, at + 1))
                ++seen;
            EXPECT_EQ(seen, c.chat.second) << c.chat.first;
        }
        ExpectHandNames(++hand, c.banker, c.bankerName);
    }
}

// The times a text stands in a text.
int Occurrences(const std::string& text, const std::string& part) {
    int seen = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++seen;
    return seen;
}

// A stand-up between hands while the server still seats the user: the hands after it seat a
// chair the client holds empty. Each says so once in the client's log, the player list stays
// without the user, and the hand's texts (the banker line, the result line, the result dialog's
// row and name) name the chair by its seat's wind as the table's wind discs show it (east at the
// banker's seat), not by an empty name.
TEST_F(SeatsTest, AHandAtAChairHeldEmptyNamesItByItsSeatsWind) {
    Apply({'U', 1003, 2});
    Settle();
    ASSERT_EQ(Seats(), (std::vector<int>{1001, 1002, 0, 1004}));
    // The hands' bankers and the wind of chair 2's seat then; chair 2 wins each hand.
    const struct {
        int banker;
        std::string wind;
    } hands[] = {{2, "东风"}, {1, "北风"}, {0, "西风"}, {3, "南风"}};
    const char* const bankers[4] = {"东风客", "南山松", "", "北窗竹"};
    int hand = 0;
    for (const auto& c : hands) {
        SCOPED_TRACE(c.banker);
        ++hand;
        const std::size_t logFrom = ClientLog().size();
        DealHand(hand, c.banker, c.banker == 2 ? c.wind : bankers[c.banker]);
        const std::string log = ClientLog().substr(logFrom);
        EXPECT_EQ(Occurrences(log, "which this client holds empty"), 1) << log;
        EXPECT_EQ(Occurrences(log, "hand " + std::to_string(hand) +
                                       " seats chair 2, which this client holds empty (a "
                                       "stand-up came before the hand): the hand names the "
                                       "chair by its seat's wind (" +
                                       c.wind + ")"),
                  1)
            << log;
        ExpectAgreement();

        rules::GameEndRecord end{};
        end.endFlags = 0x2000000;
        end.chairCount = 4;
        end.handNumber = hand;
        end.banker = c.banker;
        end.won[2] = 1;
        end.winChair = 2;
        end.huFromChair = -1;
        end.winCount = 1;
        end.chairResultCount = 4;
        Queue(mjwire::GN_GAME_RESULT, mj_test::EncodeEnd(end));
        Settle();
        const std::string line = "【第" + std::to_string(hand) + "局】胡：" + c.wind + " ";
        EXPECT_EQ(Occurrences(ChatText(), line), 1) << line << "\n" << ChatText();
        CGameResultDlg* dialog = client->m_game.m_pResultDlg;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Players().GetItemText(2, 0).str(),
                  c.wind + (c.banker == 2 ? "(庄)" : ""));
        EXPECT_EQ(dialog->Players().GetItemText(1, 0).str(),
                  std::string("南山松") + (c.banker == 1 ? "(庄)" : ""));
        CString shown;
        dialog->GetDlgItemText(IDC_RESULT_NAME, shown);
        EXPECT_EQ(shown.str(), c.wind);
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
        tavo::ui::PumpPending();
        ASSERT_FALSE(client->IsGameRunning());
        ExpectAgreement();
    }
    // Once the chair is taken again its player's name is back in every text.
    Apply({'S', 2001, 2});
    Settle();
    const std::size_t logFrom = ClientLog().size();
    ExpectHandNames(++hand, 2, "user2001");
    EXPECT_EQ(Occurrences(ClientLog().substr(logFrom), "which this client holds empty"), 0);
}

// A burst of sit-downs, stand-ups and looker's leaves of a few users at every chair, the own
// among them: the seats, the records and the lists agree after every batch; once the other
// chairs are taken again, a hand names its banker.
TEST_F(SeatsTest, ABurstOfPushesLeavesSeatsRecordsAndListsAgreeing) {
    std::mt19937 random(20240611);
    const int users[] = {1001, 1002, 1003, 1004, 1005, 1006, 2001, 2002};
    // Where the pushes last sat each user, so that stand-ups often name a real place.
    std::map<int, int> sat;
    for (int batch = 0; batch < 8; ++batch) {
        SCOPED_TRACE(batch);
        for (int i = 0; i < 50; ++i) {
            const int user = users[random() % std::size(users)];
            const int chair = static_cast<int>(random() % 4);
            const unsigned kind = random() % 10;
            if (kind < 5) {
                Apply({'S', user, chair});
                sat[user] = chair;
            } else if (kind < 9) {
                Apply({'U', user, sat.count(user) && random() % 4 ? sat[user] : chair});
            } else {
                Apply({'L', user, 0});
            }
        }
        Settle();
        ExpectAgreement();
    }
    for (int chair = 1; chair < 4; ++chair)
        Apply({'S', 1001 + chair, chair});
    Settle();
    ExpectAgreement();
    EXPECT_EQ(Seats(), (std::vector<int>{1001, 1002, 1003, 1004}));
    ExpectHandNames(1, 2, "user1003");
}

// The hall's snapshot sent again after the server's pushes changed the seats (the hall still
// seats 1001 to 1004): during a hand it is set aside; between hands the seats, the records and
// the lists follow it, whoever the pushes had seated.
TEST_F(SeatsTest, ALaterHallSnapshotLeavesSeatsRecordsAndListsAgreeing) {
    for (const Step& step : {Step{'U', 1004, 3}, Step{'S', 1002, 3}, Step{'S', 2001, 1}})
        Apply(step);
    Settle();
    ASSERT_EQ(Seats(), (std::vector<int>{1001, 2001, 1003, 1002}));
    // The hall's messages come in order: the looker's record sent after the snapshot shows
    // that the snapshot has been handled.
    const auto snapshotThenLooker = [this](int watched) {
        ASSERT_EQ(HallCommand("snapshot 1001"), "ok");
        Apply({'E', 1005, watched});
        tavo::ui::PumpPending();
    };
    StartHand(1, 1, "user2001");
    snapshotThenLooker(2);
    EXPECT_EQ(Seats(), (std::vector<int>{1001, 2001, 1003, 1002}));
    EXPECT_EQ(Lookers(), (std::map<int, int>{{1005, 2}}));
    ExpectAgreement();
    EndHand(1, 1);

    snapshotThenLooker(3);
    EXPECT_EQ(Seats(), (std::vector<int>{1001, 1002, 1003, 1004}));
    EXPECT_EQ(Lookers(), (std::map<int, int>{{1005, 3}}));
    ExpectAgreement();
    ExpectHandNames(2, 3, "北窗竹");
}

}  // namespace
