// The devserver's platform protocol, driven by scripted clients of the network library over
// loopback: every framework request and its result codes, the notifications sent to the
// others at a table, the room's limits, the game-module seam, the per-request faults and the
// text commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

#include "tests/tools/ToolsTestSupport.h"
#include "tools/common/ToolText.h"
#include "tools/devserver/protocol/PlatformProtocol.h"

namespace {

// An id no client sends: a notification pushed to the table after the event under test, so
// that a client which got nothing before it got nothing at all.
constexpr int kBarrier = 999001;

// Builds the text of the table file a test's server is started with. The caller's lines follow the
// Levels line, so they still belong to [Room], and the newline after them lets a caller pass lines
// without a final one. GameId 1 and RoomId 101 are the defaults of ScriptedClient::Enter.
std::string TableText(const std::string& roomLines, int extraLookers = 0) {
    std::string text = Utf8(
                           u8"[Room]\nGameId = 1\nRoomId = 101\nName = 测试房间\nChairs = "
                           u8"4\nLevels = 新手|入门|高手\n") +
                       roomLines +
                       "\n[Table 0]\nChair0 = 11\nChair1 = 12\nChair2 = 13\nChair3 = 14\n"
                       "[Table 1]\nChair0 = 21\n";
    // Users 31 and 32 have no chair at either table, so the tests use 31 as a looker. The scores
    // differ by user, ten times the id: 110 for user 11 up to 140 for user 14, while silver is
    // 1000 for each. The limit tests pick their bounds between these values.
    const int users[] = {11, 12, 13, 14, 21, 31, 32};
    for (int u : users) {
        text += "[User " + std::to_string(u) + "]\nName = " + Utf8(u8"玩家") + std::to_string(u) +
                "\nPortrait = " + std::to_string(u % 7) + "\nScore = " + std::to_string(u * 10) +
                "\nSilver = 1000\nLevel = 1\n";
    }
    // Ids run from 100 without a gap: 65 extra lookers are users 100 to 164. They have a name and
    // nothing else.
    for (int i = 0; i < extraLookers; ++i)
        text += "[User " + std::to_string(100 + i) + "]\nName = " + Utf8(u8"看客") + "\n";
    return text;
}

// A game module that records what the protocol tells it.
class TestGame : public IDevGame {
public:
    // Answers 229001 by sending the request's body back and telling the table with 229002; false
    // leaves a request to the protocol. A connection that is at no table gets its reply without a
    // push, since TableOf gives null for it.
    bool OnRequest(IDevTableHost& host, int connectionId, int requestId, const CWireReader& body,
                   DevReply* reply) override {
        if (requestId != 229001) return false;
        reply->result = GRC_OK;
        reply->data.assign(body.Data(), body.Data() + body.Length());
        if (DevTable* table = host.TableOf(connectionId)) {
            host.PushToTable(*table, 229002, "move", 4, connectionId);
        }
        return true;
    }
    // Notes the number of the table, so a test can tell both that a hand started and how often.
    void OnHandStart(IDevTableHost&, DevTable& table) override {
        handStarts.push_back(table.number);
    }
    // These bytes are what a player who comes back into a running hand finds in the reply to its
    // enter request.
    std::vector<unsigned char> EnterReply(IDevTableHost&, DevTable&, const DevPerson&) override {
        return {'r', 'e', 's', 'u', 'm', 'e'};
    }
    bool ResyncReply(IDevTableHost&, DevTable&, const DevPerson&,
                     std::vector<unsigned char>* out) override {
        *out = {'s', 'y', 'n', 'c'};
        return true;
    }
    // Keeps who left and how in one number: user 12 gives 12 for a leave and -12 for a lost
    // connection. The entry is stored before the event is set, so a test woken by the event finds
    // it.
    void OnPersonLeft(IDevTableHost&, DevTable&, const DevPerson& person,
                      bool connectionLost) override {
        left.push_back(person.userId * (connectionLost ? -1 : 1));
        SetEvent(someoneLeft);
    }
    // Two bytes, which the random-table test finds again as a start data length of 2 with 'S' at
    // its offset.
    std::vector<unsigned char> RandomTableStartData(IDevTableHost&, DevTable&) override {
        return {'S', 'T'};
    }

    ~TestGame() override { CloseHandle(someoneLeft); }

    std::vector<int> handStarts;
    std::vector<int> left;  // user ids, negative for a lost connection
    // An auto-reset event: one successful wait uses the signal up, and several leaves before a
    // wait count as one signal.
    HANDLE someoneLeft = CreateEvent(nullptr, FALSE, FALSE, nullptr);
};

// Runs a server and its clients in the test's process. Tests that need several rooms call TearDown
// and SetUp themselves between them, so both must work more than once in one test, and Stop must
// bear being called again on a server already stopped.
class DevProtocol : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        RegisterSocketWindowClass();
        // Peeking makes Windows create this thread's message queue. Without a queue, messages
        // posted to the thread would fail instead of waiting for the box to read them.
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    // The clients go first, while the server still runs, then the server. The box is emptied after
    // that, so that nothing kept from this server's connections is taken for a notification of the
    // next one.
    void TearDown() override {
        clients.clear();
        if (server) server->Stop();
        box.Clear();
        WSACleanup();
    }
    // Starts a server on the table file made from roomLines. The protocol gets its game and its
    // server before the server starts, since requests may come from then on. A second call in one
    // test needs a TearDown before it: the old protocol is replaced first, and the old server must
    // no longer be running then.
    void Start(const std::string& roomLines = "", IDevGame* game = nullptr, int extraLookers = 0) {
        std::string error;
        ASSERT_TRUE(file.Parse(TableText(roomLines, extraLookers), &error)) << error;
        protocol = std::make_unique<CPlatformProtocol>(file);
        protocol->SetGame(game);
        server = std::make_unique<CDevServer>(protocol.get());
        protocol->SetServer(server.get());
        ASSERT_TRUE(server->Start({}));
    }
    // The client is held through a pointer, so the reference returned stays valid when later
    // clients make the vector grow. It ends when TearDown clears the vector.
    ScriptedClient& Connect() {
        clients.push_back(std::make_unique<ScriptedClient>(server->GetPort()));
        EXPECT_TRUE(clients.back()->IsOpen());
        return *clients.back();
    }
    // Mind the order of the arguments: the chair comes second here and the table last, while
    // ScriptedClient::Enter takes the table before the chair.
    ScriptedClient& Enter(int user, int chair, bool looker = false, int table = 0) {
        ScriptedClient& c = Connect();
        EXPECT_EQ(c.Enter(user, table, chair, looker), GRC_ENTER_OK) << user;
        return c;
    }
    // The four players of table 0, with what their entering sent each other taken away.
    std::vector<ScriptedClient*> EnterAll() {
        // Users 11 to 14 take chairs 0 to 3, as the table file seats them. The one who enters
        // first is told of three arrivals, the last of none, and the barrier clears these so that
        // tests can check the very next notification.
        std::vector<ScriptedClient*> all;
        for (int i = 0; i < 4; ++i)
            all.push_back(&Enter(11 + i, i));
        Barrier();
        return all;
    }
    // Everyone present at the table gets kBarrier; whatever came before it is dropped.
    void Barrier(int table = 0) {
        // The command goes through the first client, which need not be at the table but must be
        // connected.
        ASSERT_EQ(clients.front()->Command("notify " + std::to_string(table) + " raw " +
                                           std::to_string(kBarrier)),
                  "ok");
        for (auto& c : clients) {
            // A client with userId 0 counts as not at the table and is not waited for. Tests set
            // it to 0 by hand when a player has left or lost its connection; otherwise the wait
            // here would run its full ten seconds and fail.
            if (c->IsOpen() && c->userId) {
                EXPECT_TRUE(box.WaitFor(c->Id(), kBarrier)) << c->userId;
            }
        }
    }
    // The next notification of c is the barrier: nothing else reached it.
    void ExpectNothingNew(ScriptedClient& c, int table = 0) {
        // Next is used for c instead of WaitFor, because WaitFor would skip the very notification
        // this check is to find.
        ASSERT_EQ(c.Command("notify " + std::to_string(table) + " raw " + std::to_string(kBarrier)),
                  "ok");
        Packet p;
        ASSERT_TRUE(box.Next(c.Id(), &p));
        EXPECT_EQ(p.id, kBarrier) << "user " << c.userId << " got notification " << p.id;
        // The others get the same barrier. It is taken out here so that it does not turn up in a
        // later check, and with it goes whatever they had received before, so look at their
        // notifications before calling this.
        for (auto& other : clients) {
            if (other.get() != &c && other->IsOpen() && other->userId) {
                box.WaitFor(other->Id(), kBarrier);
            }
        }
    }
    // Asks for the table's state, with or without a client. In the seats part a plain id is a
    // player present, "12-" one who is absent and "12~" one who lost the connection during a hand;
    // a looker shows as user@chair, such as 31@2.
    std::string Status(int table = 0) {
        return clients.empty() ? protocol->Command("status " + std::to_string(table))
                               : clients.front()->Command("status " + std::to_string(table));
    }

    // Every start of every client reaches the other three: all four are handled.
    void StartAll(const std::vector<ScriptedClient*>& all) {
        // All four starts are sent before any is waited for. Each client then has to see three,
        // one from each of the others, which makes twelve relayed notifications in all.
        for (ScriptedClient* c : all)
            ASSERT_TRUE(c->Tell(GR_START_GAME, TableRequest(*c)));
        for (ScriptedClient* c : all) {
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(box.WaitFor(c->Id(), GR_START_GAME)) << c->userId;
        }
    }

    TestGame game;  // outlives the server, which TearDown stops
    // The order of these members matters: they are destroyed from the last to the first, so the
    // clients end before the server, the server before the protocol it calls, and the protocol
    // before the table file it was made from.
    TableFile file;
    std::unique_ptr<CPlatformProtocol> protocol;
    std::unique_ptr<CDevServer> server;
    std::vector<std::unique_ptr<ScriptedClient>> clients;
    PacketBox box;
};

TEST_F(DevProtocol, VersionCheckAnswersTheVersionItIsGiven) {
    Start();
    ScriptedClient& c = Connect();
    // The first round sends no command and so checks the default, 3.0; the second checks that the
    // command changes the answer of a running server.
    for (const auto& [command, major, minor] :
         {std::tuple{"", 3, 0}, std::tuple{"version 4.1", 4, 1}}) {
        if (*command) {
            ASSERT_EQ(c.Command(command), "ok");
        }
        int result = 0;
        Bytes reply;
        ASSERT_TRUE(c.Ask(GR_CHECK_VERSION, {}, &result, &reply));
        EXPECT_EQ(result, GRC_OK);
        // Seven words of four bytes; the major version is the first and the minor the second.
        ASSERT_EQ(reply.size(), 28u);
        const CWireReader in(reply.data(), static_cast<int>(reply.size()));
        EXPECT_EQ(in.IntAt(0), major);
        EXPECT_EQ(in.IntAt(4), minor);
    }
    EXPECT_EQ(c.Command("version 4"), "error version MAJOR.MINOR");
}

TEST_F(DevProtocol, EnterIsRefusedWithTheResultCodeOfItsFault) {
    Start();
    struct Case {
        const char* what;
        int user, table, chair;
        bool looker;
        int game, room, result;
    };
    // Each case is wrong in one respect and otherwise a request that would pass. User 99 has no
    // section in the file, table 9 does not exist, user 12 has a chair of its own and so may not
    // look on, and user 21 belongs to table 1.
    const Case cases[] = {
        {"another game", 11, 0, 0, false, 2, 101, GRC_ENTER_FAILED},
        {"another room", 11, 0, 0, false, 1, 102, GRC_ENTER_FAILED},
        {"no such table", 11, 9, 0, false, 1, 101, GRC_OBJECT_NOT_EXIST},
        {"another's chair", 11, 0, 1, false, 1, 101, GRC_AUTH_FAILED},
        {"an unknown user", 99, 0, 0, false, 1, 101, GRC_AUTH_FAILED},
        {"a looker of chair 7", 31, 0, 7, true, 1, 101, GRC_AUTH_FAILED},
        {"a seated player as looker", 12, 0, 0, true, 1, 101, GRC_AUTH_FAILED},
        {"a chair of the other table", 21, 0, 0, false, 1, 101, GRC_AUTH_FAILED},
    };
    // One connection makes all the attempts, so a refusal must leave it open and able to ask
    // again.
    ScriptedClient& c = Connect();
    for (const Case& k : cases) {
        EXPECT_EQ(c.Enter(k.user, k.table, k.chair, k.looker, k.game, k.room), k.result) << k.what;
    }
    int result = 0;
    // A body of 100 bytes is shorter than the 108 of an enter request and is refused before its
    // contents matter.
    ASSERT_TRUE(c.Ask(GR_ENTER_GAME, Bytes(100, 0), &result));
    EXPECT_EQ(result, GRC_ENTER_FAILED);
    // None of the refused requests left a trace: no seat is taken and no looker is listed.
    EXPECT_EQ(Status(), "ok table 0 hand 0 rounds 0 seats 11- 12- 13- 14- lookers");
}

TEST_F(DevProtocol, InRoomsWithOptionB64TheEnterCarriesThePlayerRecord) {
    Start("OptionsB = 64");
    ScriptedClient& c = Connect();
    EXPECT_EQ(c.Enter(11, 0, 0), GRC_ENTER_FAILED);  // 108 bytes
    // The same request, longer by the size of one player record, is accepted on the connection
    // that was just refused.
    EXPECT_EQ(c.Enter(11, 0, 0, false, 1, 101, PLAYER_WIRE_RECORD_SIZE), GRC_ENTER_OK);
}

TEST_F(DevProtocol, EnteringAndLeavingAreToldToTheOthers) {
    Start();
    ScriptedClient& a = Enter(11, 0);
    ScriptedClient& b = Enter(12, 1);
    Packet p;
    ASSERT_TRUE(box.Next(a.Id(), &p));
    ASSERT_EQ(p.id, GN_PLAYER_SIT_DOWN);
    PlayerWireRecord r{};
    ASSERT_TRUE(
        DecodePlayerWire(CWireReader(p.data.data(), static_cast<int>(p.data.size())), 0, &r));
    EXPECT_EQ(p.data.size(), 136u);
    EXPECT_EQ(r.userId, 12);
    EXPECT_EQ(r.chair, 1);
    EXPECT_EQ(r.tableNo, 0);
    // Ten times the user id, as the table file sets it: 12 gives 120.
    EXPECT_EQ(r.score, 120);
    // The file holds the name in UTF-8 and this literal is GBK, so the comparison also checks that
    // the name was converted on its way to the client.
    EXPECT_STREQ(r.name, "玩家12");
    ExpectNothingNew(b);  // no one tells a player of its own arrival

    // Sent without waiting for an answer; the stand-up notice that reaches the other player shows
    // that it was handled.
    ASSERT_TRUE(b.Tell(GR_LEAVE_GAME, LeaveRequest(b, 12, 1)));
    ASSERT_TRUE(box.Next(a.Id(), &p));
    ASSERT_EQ(p.id, GN_PLAYER_STAND_UP);
    StandUpNotice s{};
    ASSERT_TRUE(DecodeStandUp(CWireReader(p.data.data(), static_cast<int>(p.data.size())), &s));
    EXPECT_EQ(s.userId, 12);
    EXPECT_EQ(s.chair, 1);
    EXPECT_EQ(s.tableNo, 0);
    EXPECT_EQ(Status(), "ok table 0 hand 0 rounds 0 seats 11 12- 13- 14- lookers");
}

TEST_F(DevProtocol, LookersComeAndGoUpToSixtyFour) {
    Start("", nullptr, 65);
    ScriptedClient& a = Enter(11, 0);
    // The player of chair 2 is absent. A looker may take a place behind an empty chair all the
    // same.
    ScriptedClient& looker = Enter(31, 2, true);
    ExpectNothingNew(a);  // the hall tells the clients about lookers, not the server
    EXPECT_EQ(Status(), "ok table 0 hand 0 rounds 0 seats 11 12- 13- 14- lookers 31@2");
    ASSERT_TRUE(looker.Tell(GR_LEAVE_GAME, LeaveRequest(looker, 31, 2)));
    Packet p;
    // Keeps later barriers from waiting for a client that is no longer at the table.
    looker.userId = 0;
    ASSERT_TRUE(box.Next(a.Id(), &p));
    EXPECT_EQ(p.id, GN_LOOKER_LEAVE);
    EXPECT_EQ(CWireReader(p.data.data(), static_cast<int>(p.data.size())).IntAt(0), 31);

    // Users 100 to 163 fill the 64 places, spread over the four chairs, and user 164 is one too
    // many, so the limit counts the whole table and not a chair. It also shows that user 31 gave
    // its place back: were it still counted, user 163 would be refused already.
    for (int i = 0; i < 64; ++i)
        Enter(100 + i, i % 4, true);
    EXPECT_EQ(Connect().Enter(164, 0, 0, true), GRC_NO_LOOKER_SEAT);
}

TEST_F(DevProtocol, ChatAndCallsGoToEveryoneElseAtTheTable) {
    Start();
    ScriptedClient& a = Enter(11, 0);
    ScriptedClient& b = Enter(12, 1);
    ScriptedClient& looker = Enter(31, 1, true);
    Barrier();
    // The relayed chat has to equal the request byte for byte, so the same bytes serve for sending
    // and comparing.
    const Bytes chat = ChatRequest(a, "大家好");
    ASSERT_TRUE(a.Tell(GR_CHAT, chat));
    for (ScriptedClient* c : {&b, &looker}) {
        Packet p;
        ASSERT_TRUE(box.Next(c->Id(), &p));
        EXPECT_EQ(p.id, GR_CHAT);
        EXPECT_EQ(p.data, chat);
    }
    const Bytes call = CallRequest(a, 12, 1);
    ASSERT_TRUE(a.Tell(GR_CALL_PLAYER, call));
    for (ScriptedClient* c : {&b, &looker}) {
        Packet p;
        ASSERT_TRUE(box.Next(c->Id(), &p));
        EXPECT_EQ(p.id, GR_CALL_PLAYER);
        EXPECT_EQ(p.data, call);
    }
    ExpectNothingNew(a);

    // Chats that are not the sender's own, or too short, go nowhere.
    a.userId = 12;  // the header names another user
    const Bytes forged = ChatRequest(a, "冒名");
    // ChatRequest takes its header from the client's fields, so the true id is put back once the
    // forged body is built; the barrier and later requests rely on it.
    a.userId = 11;
    ASSERT_TRUE(a.Tell(GR_CHAT, forged));
    ASSERT_TRUE(a.Tell(GR_CHAT, Bytes(chat.begin(), chat.begin() + 100)));
    ExpectNothingNew(b);
    int result = 0;
    ScriptedClient& stranger = Connect();
    // A client that has entered no table gets an answer, so Ask itself succeeds, and the refusal
    // is in the result code.
    ASSERT_TRUE(stranger.Ask(GR_CHAT, chat, &result));
    EXPECT_EQ(result, GRC_REQUEST_FAILED);
}

TEST_F(DevProtocol, StartsAreRelayedAndTheHandRunsOnceEveryoneStarted) {
    Start("Options = 4", &game);
    const auto all = EnterAll();
    int result = 0;
    Bytes reply;
    // Three of the four start. Waiting for each relay at the other three makes sure the server has
    // handled them before the hand is looked at.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(all[i]->Tell(GR_START_GAME, TableRequest(*all[i])));
        for (int j = 0; j < 4; ++j) {
            if (j != i) {
                EXPECT_TRUE(box.WaitFor(all[j]->Id(), GR_START_GAME));
            }
        }
    }
    ASSERT_TRUE(all[0]->Ask(GR_QUERY_PLAYING, TableRequest(*all[0]), &result, &reply));
    EXPECT_EQ(result, GRC_OK);
    EXPECT_EQ(reply, Words({4}));  // the room's options
    EXPECT_TRUE(game.handStarts.empty());

    ASSERT_TRUE(all[3]->Tell(GR_START_GAME, TableRequest(*all[3])));
    ASSERT_TRUE(box.WaitFor(all[0]->Id(), GR_START_GAME));  // handled
    // The same query now answers with another code: GRC_GAME_PLAYING tells that a hand runs, where
    // GRC_OK told that none did.
    ASSERT_TRUE(all[0]->Ask(GR_QUERY_PLAYING, TableRequest(*all[0]), &result, &reply));
    EXPECT_EQ(result, GRC_GAME_PLAYING);
    EXPECT_EQ(game.handStarts, std::vector<int>{0});
    // A running hand shows as "hand 1", while rounds counts hands that have ended and is still 0.
    EXPECT_EQ(Status(), "ok table 0 hand 1 rounds 0 seats 11 12 13 14 lookers");
}

TEST_F(DevProtocol, TheRoomsLimitsEndTheTableWithTheirNotification) {
    struct Case {
        const char* room;
        const char* clock;
        int id;
        Bytes body;
    };
    // The bounds lie between the users' values. All four have 1000 silver, below 2000, and the
    // notice names user 11 in the first chair. A score of 115 is missed by user 11 alone with 110,
    // and 135 is passed by user 14 alone with 140. The time 1300 falls in the gap between 1200 and
    // 2200.
    const Case cases[] = {
        {"MinSilver = 2000", "", GN_SILVER_NOT_ENOUGH, Words({11})},
        {"MinScore = 115", "", GN_SCORE_NOT_ENOUGH, Words({11})},
        {"MaxScore = 135", "", GN_SCORE_OVER_LIMIT, Words({14})},
        {"OpenHours = 0800-1200, 2200-0200", "clock 1300", GN_OUTSIDE_OPEN_HOURS, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.room);
        Start(k.room);
        const auto all = EnterAll();
        if (*k.clock) {
            ASSERT_EQ(all[0]->Command(k.clock), "ok");
        }
        StartAll(all);
        Packet p;
        for (ScriptedClient* c : all)
            ASSERT_TRUE(box.WaitFor(c->Id(), k.id, &p)) << c->userId;
        // An empty body stands for one that is checked field by field below.
        if (!k.body.empty()) {
            EXPECT_EQ(p.data, k.body);
        }
        if (k.id == GN_OUTSIDE_OPEN_HOURS) {
            OpenHoursNotice n{};
            ASSERT_TRUE(
                DecodeOpenHours(CWireReader(p.data.data(), static_cast<int>(p.data.size())), &n));
            EXPECT_EQ(n.count, 2);
            // Times are numbers of hours times 100 plus minutes: 0800 becomes 800 and 0200 becomes
            // 200. The second period's end is thus smaller than its start, which marks a period
            // over midnight.
            EXPECT_EQ(n.starts[0], 800);
            EXPECT_EQ(n.ends[0], 1200);
            EXPECT_EQ(n.starts[1], 2200);
            EXPECT_EQ(n.ends[1], 200);
            // Inside the second period, over midnight, the hand runs.
            ASSERT_EQ(all[0]->Command("clock 0100"), "ok");
            StartAll(all);
            int result = 0;
            ASSERT_TRUE(all[0]->Ask(GR_QUERY_PLAYING, TableRequest(*all[0]), &result));
            EXPECT_EQ(result, GRC_GAME_PLAYING);
        } else {
            // These 21 characters stop inside the word "rounds": the check is that no hand runs,
            // whatever the rest of the line says.
            EXPECT_EQ(Status().substr(0, 21), "ok table 0 hand 0 rou");
        }
        // Room settings are read when the server starts, so each case needs a server of its own.
        // The last round leaves the fixture set up for the final TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(DevProtocol, AnEndedHandSendsTheScoresAndThenTheRoundLimits) {
    // One finished hand reaches the table's limit of 1 but not the total limit of 5, so the limit
    // notice expected is the table's.
    Start("MaxTableRounds = 1\nMaxTotalRounds = 5");
    const auto all = EnterAll();
    ASSERT_EQ(all[0]->Command("hand 0 start"), "ok");
    // Each entry is chair:score:silver, both amounts being changes. User 11 goes from 110 to 120
    // and from 1000 to 1100 silver, user 12 from 120 to 110 and from 1000 to 900. The two chairs
    // not named keep their values but are still in the notice.
    ASSERT_EQ(all[0]->Command("hand 0 end 0:10:100 1:-10:-100"), "ok");
    Packet p;
    ASSERT_TRUE(box.Next(all[2]->Id(), &p));
    ASSERT_EQ(p.id, GN_PLAYER_SCORE);
    std::vector<ScoreEntry> entries;
    ASSERT_TRUE(
        DecodeScoreNotice(CWireReader(p.data.data(), static_cast<int>(p.data.size())), &entries));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].userId, 11);
    EXPECT_EQ(entries[0].score, 120);
    EXPECT_EQ(entries[0].silver, 1100);
    EXPECT_EQ(entries[1].score, 110);
    EXPECT_EQ(entries[1].silver, 900);
    EXPECT_EQ(entries[2].score, 130);
    // Levels count from 0, so Level = 1 is the second name of the room's list.
    EXPECT_STREQ(entries[0].levelName, "入门");
    // Next, not WaitFor: the limit notice must come directly after the scores.
    ASSERT_TRUE(box.Next(all[2]->Id(), &p));
    EXPECT_EQ(p.id, GN_TABLE_ROUNDS_OVER_LIMIT);
    EXPECT_EQ(p.data, Words({0, 0, 1}));
    EXPECT_EQ(Status(), "ok table 0 hand 0 rounds 1 seats 11 12 13 14 lookers");
    EXPECT_EQ(all[0]->Command("hand 0 end"), "error no hand runs");
}

TEST_F(DevProtocol, APlayerWhoLosesTheConnectionInAHandKeepsTheSeat) {
    Start("", &game);
    auto all = EnterAll();
    ASSERT_EQ(all[0]->Command("hand 0 start"), "ok");
    all[1]->Socket().Close();
    all[1]->userId = 0;
    // The server notices the lost connection in its own time. Asking for the status before this
    // event could still show the player as present.
    ASSERT_EQ(WaitForSingleObject(game.someoneLeft, kWaitMs), WAIT_OBJECT_0);
    ASSERT_EQ(all[0]->Command("status 0"), "ok table 0 hand 1 rounds 0 seats 11 12~ 13 14 lookers");
    EXPECT_EQ(game.left, std::vector<int>{-12});
    ExpectNothingNew(*all[0]);

    // Back in the hand: the game's record comes with the reply; no one is told of a sitting.
    Bytes reply;
    // The player returns on a new connection, with the same user, table and chair; the seat was
    // kept for that user.
    ScriptedClient& back = Connect();
    EXPECT_EQ(back.Enter(12, 0, 1, false, 1, 101, 0, &reply), GRC_ENTER_OK);
    EXPECT_EQ(reply, (Bytes{'r', 'e', 's', 'u', 'm', 'e'}));
    int result = 0;
    ASSERT_TRUE(back.Ask(GR_RESYNC_TABLE, TableRequest(back), &result, &reply));
    EXPECT_EQ(result, GRC_OK);
    EXPECT_EQ(reply, (Bytes{'s', 'y', 'n', 'c'}));
    ExpectNothingNew(*all[0]);

    // Without a hand a lost connection is a leave.
    ASSERT_EQ(all[0]->Command("hand 0 end"), "ok");
    box.Clear();
    all[2]->Socket().Close();
    all[2]->userId = 0;
    EXPECT_TRUE(box.WaitFor(all[0]->Id(), GN_PLAYER_STAND_UP));
}

TEST_F(DevProtocol, AskLeaveAllowsRefusesOrMakesThePlayerWait) {
    {
        Start();
        const auto all = EnterAll();
        int result = 0;
        // The answer GRC_OK already takes the player out of the table, so no GR_LEAVE_GAME follows
        // and the others get their stand-up notice from this request.
        ASSERT_TRUE(all[1]->Ask(GR_ASK_LEAVE, LeaveRequest(*all[1], 12, 1), &result));
        EXPECT_EQ(result, GRC_OK);  // allowed: this is the leave
        EXPECT_TRUE(box.WaitFor(all[0]->Id(), GN_PLAYER_STAND_UP));
        TearDown();
        SetUp();
    }
    {
        // With this option a player may not leave while a hand runs, hence the start command
        // before the request.
        Start("Options = 16384");
        const auto all = EnterAll();
        ASSERT_EQ(all[0]->Command("hand 0 start"), "ok");
        int result = 0;
        ASSERT_TRUE(all[1]->Ask(GR_ASK_LEAVE, LeaveRequest(*all[1], 12, 1), &result));
        EXPECT_EQ(result, GRC_LEAVE_REFUSED);
        EXPECT_EQ(Status(), "ok table 0 hand 1 rounds 0 seats 11 12 13 14 lookers");
        TearDown();
        SetUp();
    }
    {
        Start("LeaveWait = 45");
        const auto all = EnterAll();
        int result = 0;
        Bytes reply;
        ASSERT_TRUE(all[1]->Ask(GR_ASK_LEAVE, LeaveRequest(*all[1], 12, 1), &result, &reply));
        EXPECT_EQ(result, GRC_LEAVE_WAIT);
        ASSERT_EQ(reply.size(), 4u);
        // The reply holds the seconds to wait. Some of the 45 may have passed since the players
        // entered, so a range is checked and not the exact number.
        const int seconds = CWireReader(reply.data(), 4).IntAt(0);
        EXPECT_GT(seconds, 0);
        EXPECT_LE(seconds, 45);
    }
}

TEST_F(DevProtocol, AClientMayTellThatAnotherPlayerLeftOnce) {
    Start();
    const auto all = EnterAll();
    // User 12 sits in chair 1. A request whose user and chair do not match changes nothing.
    ASSERT_TRUE(all[0]->Tell(GR_LEAVE_GAME, LeaveRequest(*all[0], 12, 2)));  // the wrong chair
    ExpectNothingNew(*all[2]);
    ASSERT_TRUE(all[0]->Tell(GR_LEAVE_GAME, LeaveRequest(*all[0], 12, 1)));
    all[1]->userId = 0;  // gone from the table
    Packet p;
    ASSERT_TRUE(box.Next(all[2]->Id(), &p));
    EXPECT_EQ(p.id, GN_PLAYER_STAND_UP);
    // The other clients tell the same; it has happened already.
    ASSERT_TRUE(all[3]->Tell(GR_LEAVE_GAME, LeaveRequest(*all[3], 12, 1)));
    ExpectNothingNew(*all[2]);
    EXPECT_EQ(Status(), "ok table 0 hand 0 rounds 0 seats 11 12- 13 14 lookers");
}

TEST_F(DevProtocol, GameRequestsGoToTheGameModuleAndOthersAreUnsupported) {
    {
        // The block keeps this client's reference from outliving it: TearDown destroys the
        // clients.
        Start();
        ScriptedClient& a = Enter(11, 0);
        int result = 0;
        ASSERT_TRUE(a.Ask(229001, Bytes{1, 2}, &result));
        EXPECT_EQ(result, GRC_UNSUPPORTED);
        // Without a game module there is no record to resync from, which has its own result code,
        // while a keep-alive is answered by the protocol alone.
        ASSERT_TRUE(a.Ask(GR_RESYNC_TABLE, TableRequest(a), &result));
        EXPECT_EQ(result, GRC_OBJECT_NOT_EXIST);
        ASSERT_TRUE(a.Ask(GR_KEEP_ALIVE, Words({11, 0, 0, 0}), &result));
        EXPECT_EQ(result, GRC_OK);
        TearDown();
        SetUp();
    }
    Start("", &game);
    ScriptedClient& a = Enter(11, 0);
    ScriptedClient& b = Enter(12, 1);
    int result = 0;
    Bytes reply;
    ASSERT_TRUE(a.Ask(229001, Bytes{1, 2}, &result, &reply));
    EXPECT_EQ(result, GRC_OK);
    EXPECT_EQ(reply, (Bytes{1, 2}));
    EXPECT_TRUE(box.WaitFor(b.Id(), 229002));
}

TEST_F(DevProtocol, PerRequestFaultsRefuseDelayDropOrClose) {
    Start();
    ScriptedClient& a = Connect();
    int result = 0;
    Bytes reply;
    // Refused twice with the code, then answered.
    ASSERT_EQ(a.Command("fault 201001 refuse 1010 2"), "ok");
    for (int expected : {GRC_REQUEST_FAILED, GRC_REQUEST_FAILED, GRC_OK}) {
        ASSERT_TRUE(a.Ask(GR_CHECK_VERSION, {}, &result, &reply));
        EXPECT_EQ(result, expected);
    }
    // A refused enter has no effect.
    ASSERT_EQ(a.Command("fault 200110 refuse 210020"), "ok");
    // A player taking its own chair gets the code for a lack of looker seats: the code comes from
    // the command as given, not from a check of the request.
    EXPECT_EQ(a.Enter(11, 0, 0), GRC_NO_LOOKER_SEAT);
    EXPECT_EQ(Status(), "ok table 0 hand 0 rounds 0 seats 11- 12- 13- 14- lookers");
    // Delayed: the reply comes, not before its time.
    ASSERT_EQ(a.Command("fault 201001 delay 300"), "ok");
    const DWORD start = GetTickCount();
    ASSERT_TRUE(a.Ask(GR_CHECK_VERSION, {}, &result));
    EXPECT_GE(GetTickCount() - start, 300u);
    // Dropped: the request waits out its time-out; the next one is answered.
    ASSERT_EQ(a.Command("fault 201001 drop"), "ok");
    // Tells the failure wanted here, a time-out, from a transaction that failed in another way.
    int timedOut = 0;
    EXPECT_FALSE(a.Ask(GR_CHECK_VERSION, {}, &result, nullptr, 300, &timedOut));
    EXPECT_EQ(timedOut, 1);
    // Without a count a fault applies to one request, so this one is answered.
    ASSERT_TRUE(a.Ask(GR_CHECK_VERSION, {}, &result));
    // Closed: the connection ends instead of the answer.
    ASSERT_EQ(a.Command("fault 201130 close"), "ok");
    EXPECT_FALSE(a.Ask(GR_QUERY_PLAYING, Bytes(32, 0), &result, nullptr, 1000));
    EXPECT_TRUE(box.WaitFor(a.Id(), GN_SOCKET_CLOSED));
    // Bad commands say why.
    ScriptedClient& b = Connect();
    EXPECT_EQ(b.Command("fault 201001 refuse"),
              "error fault ID refuse CODE|delay MS|drop|close|none [COUNT]");
    EXPECT_EQ(b.Command("fault 201001 drop -1"),
              "error a count is a number from 0 (every request)");
    EXPECT_EQ(b.Command("no such thing"), "error unknown command (see --help)");
}

TEST_F(DevProtocol, NotifyCommandsReachEveryoneAtTheTable) {
    Start();
    ScriptedClient& a = Enter(11, 0);
    ScriptedClient& looker = Enter(31, 0, true);
    Barrier();
    struct Case {
        std::string command;  // commands are UTF-8, as typed at the server's input
        int id;
        Bytes body;
    };
    CWireWriter message;
    EncodeServerMessage("服务器 将在 5 分钟后维护", message);
    CWireWriter hours;
    // The notice keeps starts and ends in separate lists, while the command gives pairs: 0830-1200
    // and 1400-1800 become starts 830, 1400 and ends 1200, 1800.
    EncodeOpenHours({2, {830, 1400}, {1200, 1800}}, hours);
    const Case cases[] = {
        {"notify 0 session-end", GN_SESSION_END, {}},
        {Utf8(u8"notify 0 message 服务器 将在 5 分钟后维护"), GN_SERVER_MESSAGE, BytesOf(message)},
        {"notify 0 silver 11", GN_SILVER_NOT_ENOUGH, Words({11})},
        {"notify 0 score-low 11", GN_SCORE_NOT_ENOUGH, Words({11})},
        {"notify 0 score-high 11", GN_SCORE_OVER_LIMIT, Words({11})},
        {"notify 0 total-rounds 11 30", GN_TOTAL_ROUNDS_OVER_LIMIT, Words({11, 0, 0, 30})},
        {"notify 0 table-rounds 8", GN_TABLE_ROUNDS_OVER_LIMIT, Words({0, 0, 8})},
        {"notify 0 hours 0830-1200 1400-1800", GN_OUTSIDE_OPEN_HOURS, BytesOf(hours)},
        {"notify 0 raw 400006 0102ff", 400006, {1, 2, 0xff}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        ASSERT_EQ(a.Command(k.command), "ok");
        for (ScriptedClient* c : {&a, &looker}) {
            Packet p;
            // Taking the very next notification checks that each command sends one and nothing
            // before it, to the looker as well as to the player.
            ASSERT_TRUE(box.Next(c->Id(), &p));
            EXPECT_EQ(p.id, k.id);
            EXPECT_EQ(p.data, k.body);
        }
    }
    EXPECT_EQ(a.Command("notify 7 silver 11"), "error no table 7");
    EXPECT_EQ(a.Command("notify 0 raw 5 0g"), "error raw bytes are hexadecimal");
}

TEST_F(DevProtocol, ARandomTableMovesThePlayersWithTheGamesStartData) {
    Start("", &game);
    const auto all = EnterAll();
    // The target must be a new table. Table 1 is in the file, so the command is refused and nobody
    // moves.
    ASSERT_EQ(all[0]->Command("random-table 0 1"), "error table 1 exists");
    ASSERT_EQ(all[0]->Command("random-table 0 5"), "ok");
    for (ScriptedClient* c : all) {
        Packet p;
        ASSERT_TRUE(box.Next(c->Id(), &p));
        ASSERT_EQ(p.id, GN_RANDOM_TABLE);
        TablePlayersBlock block{};
        const CWireReader in(p.data.data(), static_cast<int>(p.data.size()));
        ASSERT_TRUE(DecodeTablePlayers(in, &block));
        EXPECT_EQ(block.tableNo, 5);
        EXPECT_EQ(block.count, 4);
        EXPECT_EQ(block.chairIds, (std::vector<std::int32_t>{11, 12, 13, 14}));
        EXPECT_EQ(block.players[3].chair, 3);
        EXPECT_EQ(block.players[3].tableNo, 5);
        // Checked before the next line, which uses the offset to read from the whole notification,
        // not from a separate block of start data.
        ASSERT_EQ(block.startDataLength, 2);
        EXPECT_EQ(p.data[block.startDataOffset], 'S');
    }
    EXPECT_EQ(Status(5), "ok table 5 hand 0 rounds 0 seats 11 12 13 14 lookers");
    // The connections moved with their table.
    all[0]->tableNo = 5;
    ASSERT_TRUE(all[0]->Tell(GR_CHAT, ChatRequest(*all[0], "新桌")));
    EXPECT_TRUE(box.WaitFor(all[1]->Id(), GR_CHAT));
}

TEST_F(DevProtocol, PassUserAndDisconnectReachOneUser) {
    Start();
    const auto all = EnterAll();
    ASSERT_EQ(all[0]->Command("pass-user 12"), "ok");
    Packet p;
    ASSERT_TRUE(box.Next(all[1]->Id(), &p));
    EXPECT_EQ(p.id, GN_PASS_USER_TO_HALL);
    EXPECT_EQ(p.data, Words({12}));
    ASSERT_EQ(all[0]->Command("disconnect 13"), "ok");
    EXPECT_TRUE(box.WaitFor(all[2]->Id(), GN_SOCKET_CLOSED));
    // No hand runs, so dropping the connection counts as leaving and the others see user 13 stand
    // up.
    EXPECT_TRUE(box.WaitFor(all[0]->Id(), GN_PLAYER_STAND_UP, &p));
    EXPECT_EQ(CWireReader(p.data.data(), static_cast<int>(p.data.size())).IntAt(0), 13);
    EXPECT_EQ(all[0]->Command("pass-user 13"), "error user 13 is not connected");
}

TEST(DevServerProgram, ServesTheTableFileAndTakesCommandsOnItsInput) {
    ChildProcess server;
    const int port = server.StartListening({TAVO_DEVSERVER_PATH, "--tables",
                                            TAVO_SOURCE_DIR "/tools/common/demo-tables.ini",
                                            "--version", "3.2"});
    ASSERT_NE(port, 0);
    ASSERT_TRUE(server.WriteLine("status 0"));
    EXPECT_EQ(server.ReadLine(kWaitMs),
              "ok table 0 hand 0 rounds 0 seats 1001- 1002- 1003- 1004- lookers");
    ASSERT_TRUE(server.WriteLine("fault 1 launch"));
    // Eleven characters are just "error fault", the start of the usage line; the rest is left
    // unchecked.
    EXPECT_EQ(server.ReadLine(kWaitMs).substr(0, 11), "error fault");
    // A line with a zero byte is refused whole, not taken as far as the zero.
    using namespace std::string_literals;
    // The s suffix keeps the zero and what follows it in the string. A plain literal would end at
    // the zero, and the server would get a valid command.
    ASSERT_TRUE(server.WriteLine("status 0\0junk"s));
    EXPECT_EQ(server.ReadLine(kWaitMs), kToolLineHasZero);

    // This test does without the fixture, so it prepares sockets, window class and message queue
    // itself before its first client.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    RegisterSocketWindowClass();
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    {
        // The block closes the client before the remaining packets are drained and the sockets are
        // shut down.
        ScriptedClient c(port);
        ASSERT_TRUE(c.IsOpen());
        int result = 0;
        Bytes reply;
        ASSERT_TRUE(c.Ask(GR_CHECK_VERSION, {}, &result, &reply));
        EXPECT_EQ(reply, Words({3, 2, 0, 0, 0, 0, 0}));
        EXPECT_EQ(c.Enter(1001, 0, 0), GRC_ENTER_OK);
    }
    DrainPackets();
    WSACleanup();
}

// A text from outside shows on the server's log as on the client's: a tab, an escape sequence
// (which coloured the terminal that showed the log) and a backslash are escaped.
TEST(DevServerProgram, ItsLogShowsEveryByteOfACommandsText) {
    ChildProcess server;
    // The log goes to a pipe of its own, so that its lines do not mix with the command's answer
    // read below. This has to be set before the program is started.
    server.SetErrorsToPipe();
    const int port = server.StartListening(
        {TAVO_DEVSERVER_PATH, "--tables", TAVO_SOURCE_DIR "/tools/common/demo-tables.ini"});
    ASSERT_NE(port, 0);
    // The tab and the escape byte are real ones, while the end is a backslash followed by the
    // letter n, not a line end, so the server still reads a single line. In the log they must show
    // as \t, \x1b and a doubled backslash.
    ASSERT_TRUE(server.WriteLine("notify 0 message A\tB\x1b[31mC\\n"));
    EXPECT_EQ(server.ReadLine(kWaitMs), "ok");
    std::string pending, seen;
    EXPECT_TRUE(
        ReadUntil(server.ErrorFd(), "notify 0 message A\\tB\\x1b[31mC\\\\n\": ok", &pending, &seen))
        << seen;
}

}  // namespace
