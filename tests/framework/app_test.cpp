// The application's records: the hall's command line, the room and table snapshot, the player
// tables and their lookups, the conversion from the server's player record, random tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "framework/ClientUtil.h"
#include "net/FileLog.h"
#include "net/PacketSocket.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/framework/testgame/TestGame.h"

namespace {

class CHallStartApp : public CTestGameApp {
public:
    int hallStarts = 0;
    void StartHall() override { ++hallStarts; }
};

struct CommandCase {
    const char* line;
    bool ok;
    int port;
    int roomOptions;
    int roomOptionsB;
    const char* host;
    const char* title;
    int relaunched;
};

TEST(HallCommandLine, FieldsAreReadWithDefaultsAndBounds) {
    const CommandCase cases[] = {
        {"\"7|127.0.0.1|2|3145729|0|1001|3|1|0|0|标题|0|16384|64|0\"", true, 21299, 16384, 64,
         "127.0.0.1", "标题", 0},
        {"7|host|2|3|0|1001|3|1|0", true, 21299, 0, 0, "host", "", 0},
        {"7|host|2|3|0|1001|3|1|0|1|t|4000", true, 4000, 0, 0, "host", "t", 1},
        // Non-numeric fields read as 0; a number beyond the range is cut to it.
        {"x|host|y|z|0|99999999999|t|c|0|0|t|port", true, 21299, 0, 0, "host", "t", 0},
        // Overlong texts are cut to their fields (31 and 127 bytes), never in half a character.
        {"7|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|2|3|0|1|3|1|0|0|"
         "中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中"
         "中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中",
         true, 21299, 0, 0, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", nullptr, 0},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.line);
        CTestGameApp app;
        app.SetCommandLine(c.line);
        ASSERT_EQ(app.ParseHallCommandLine(), c.ok);
        EXPECT_EQ(app.GetServerPort(), c.port);
        EXPECT_EQ(app.GetRoomOptions(), c.roomOptions);
        EXPECT_EQ(app.GetRoomOptionsB(), c.roomOptionsB);
        EXPECT_STREQ(app.GetServerHost(), c.host);
        if (c.title) {
            EXPECT_STREQ(app.GetTitle(), c.title);
        } else {
            EXPECT_EQ(app.GetTitle().GetLength(), 126);  // 63 whole characters
        }
        EXPECT_EQ(app.IsRelaunched(), c.relaunched);
    }
    CTestGameApp app;
    app.SetCommandLine("\"7|127.0.0.1|2|3145729|0|1001|3|1|0|0||0|16384|64|0\"");
    ASSERT_TRUE(app.ParseHallCommandLine());
    EXPECT_TRUE(app.IsQuitForbidden());
    EXPECT_TRUE(app.IsRoomOptionB64());
    EXPECT_FALSE(app.IsSilverRoom());
    EXPECT_EQ(app.GetHallWnd(), UlongToHwnd(3145729));
    EXPECT_EQ(app.GetUserId(), 1001);
    EXPECT_EQ(app.GetTableNo(), 3);
    EXPECT_EQ(app.GetChair(), 1);
    CTestGameApp big;
    big.SetCommandLine("x|host|y|z|0|99999999999|t|c|0");
    ASSERT_TRUE(big.ParseHallCommandLine());
    EXPECT_EQ(big.GetUserId(), 0x7FFFFFFF);
    EXPECT_EQ(big.GetGameId(), 0);
}

// A command line that cannot name the server: too few fields, or no host at all (which would
// connect to this machine).
TEST(HallCommandLine, FewerThanNineFieldsOrNoHostOfferToStartTheHall) {
    for (const char* line : {"\"7|127.0.0.1|2|3|0|1001|3|1\"", "7||2|3|0|1001|3|1|0",
                             "\"7||2|3|0|1001|3|1|0|0|标题|21299|0|0|0\""}) {
        for (const char* answer : {"6", "7"}) {  // IDYES, IDNO
            SCOPED_TRACE(std::string(line) + " answer " + answer);
            setenv("TAVO_MESSAGEBOX_ANSWER", answer, 1);
            CHallStartApp app;
            app.SetCommandLine(line);
            EXPECT_FALSE(app.ParseHallCommandLine());
            EXPECT_EQ(app.hallStarts, answer[0] == '6' ? 1 : 0);
            unsetenv("TAVO_MESSAGEBOX_ANSWER");
        }
    }
}

PlayerRecord Person(int userId, int chair, bool looker, const char* name,
                    const char* nickname = "") {
    PlayerRecord r{};
    r.userId = userId;
    r.chair = chair;
    r.isLooker = looker;
    CopyTextField(r.name, sizeof(r.name), name);
    CopyTextField(r.nickname, sizeof(r.nickname), nickname);
    return r;
}

HallSnapshot Snapshot() {
    HallSnapshot s;
    std::memset(&s.room, 0, sizeof(s.room));
    std::memset(&s.table, 0, sizeof(s.table));
    s.table.tableNo = 3;
    s.seated = {Person(1001, 1, false, "东风"), Person(1002, 2, false, "南山", "老松"),
                Person(1009, 9, false, "外人")};
    s.lookers = {Person(1005, 1, true, "看客"), Person(1001, 1, true, "东风")};
    s.lookers[1].flags = PLAYER_FLAG_HIGHLIGHTED;
    s.lookers[1].isFriend = 1;
    s.room.hasLevelNames = 1;
    std::strcpy(s.levelNames, "新手|入门||熟练");
    return s;
}

TEST(HallSnapshot, RecordsAndLookups) {
    CTestGameApp app;
    app.SetCommandLine("7|h|2|3|0|1001|3|1|0");
    ASSERT_TRUE(app.ParseHallCommandLine());
    HallSnapshot s = Snapshot();
    ASSERT_TRUE(app.LoadHallSnapshot(&s));
    // Seats by the records' chairs; a chair outside 0 to 7 is skipped.
    EXPECT_EQ(app.GetChairUserId(1), 1001);
    EXPECT_EQ(app.GetChairUserId(2), 1002);
    EXPECT_EQ(app.FindPlayer(1009), nullptr);
    EXPECT_EQ(app.GetLookerRecord(0)->userId, 1005);
    // Levels up to the first empty name.
    EXPECT_STREQ(app.GetLevelName(0), "新手");
    EXPECT_STREQ(app.GetLevelName(1), "入门");
    EXPECT_STREQ(app.GetLevelName(3), "");
    // Display names.
    EXPECT_STREQ(app.GetUserDisplayName(1001), "东风");
    EXPECT_STREQ(app.GetUserDisplayName(1002), "南山[老松]");
    EXPECT_STREQ(app.GetChairDisplayName(2), "南山[老松]");
    EXPECT_STREQ(app.GetUserName(4242), "");
    EXPECT_EQ(app.GetPlayerChair(4242), -1);
    // Seated and looker at once: the seated record is found, the looker record gives the flag.
    EXPECT_FALSE(app.FindPlayer(1001)->isLooker);
    EXPECT_EQ(app.IsLookerId(1001), 0);
    EXPECT_EQ(app.IsLookerId(1005), 1);
    EXPECT_EQ(app.IsHighlightedUser(1001), 1);
    EXPECT_EQ(app.IsFriend(1001), 0);
    EXPECT_EQ(app.GetChairUserId(8), 0);
    EXPECT_EQ(app.GetSeat(-1), nullptr);

    // The snapshot must hold this client's own record, with its looker flag and chair.
    CTestGameApp other;
    other.SetCommandLine("7|h|2|3|0|1005|3|1|0");
    ASSERT_TRUE(other.ParseHallCommandLine());
    EXPECT_FALSE(other.LoadHallSnapshot(&s));
    // ...and changes no record.
    EXPECT_EQ(other.FindPlayer(1001), nullptr);
    EXPECT_STREQ(other.GetLevelName(0), "");
    CTestGameApp looker;
    looker.SetCommandLine("7|h|2|3|0|1005|3|1|1");
    ASSERT_TRUE(looker.ParseHallCommandLine());
    EXPECT_TRUE(looker.LoadHallSnapshot(&s));
}

// A later snapshot is judged by its own records: one that moves this client to another chair
// is refused as a first one is, although an earlier snapshot's record still sits in the seat.
TEST(HallSnapshot, ALaterSnapshotThatMovesTheOwnPlayerIsRefusedWhole) {
    HallSnapshot moved = Snapshot();
    moved.seated[0].chair = 4;
    moved.lookers.clear();
    moved.table.tableNo = 5;
    CTestGameApp first;
    first.SetCommandLine("7|h|2|3|0|1001|3|1|0");
    ASSERT_TRUE(first.ParseHallCommandLine());
    EXPECT_FALSE(first.LoadHallSnapshot(&moved));

    CTestGameApp app;
    app.SetCommandLine("7|h|2|3|0|1001|3|1|0");
    ASSERT_TRUE(app.ParseHallCommandLine());
    HallSnapshot s = Snapshot();
    ASSERT_TRUE(app.LoadHallSnapshot(&s));
    EXPECT_FALSE(app.LoadHallSnapshot(&moved));
    EXPECT_EQ(app.GetChairUserId(4), 0);
    EXPECT_EQ(app.GetChairUserId(1), 1001);
    EXPECT_EQ(app.GetLookerRecord(0)->userId, 1005);
    // A later snapshot that keeps the own chair updates the tables.
    HallSnapshot again = Snapshot();
    again.seated[1].score = 77;
    EXPECT_TRUE(app.LoadHallSnapshot(&again));
    EXPECT_EQ(app.FindPlayer(1002)->score, 77);
}

// A later snapshot rewrites the seats it names and the front of the looker table; what it does
// not name keeps earlier contents, except a user it places anew, who holds one place.
TEST(HallSnapshot, ALaterSnapshotLeavesNoUserInTwoPlaces) {
    CTestGameApp app;
    app.SetCommandLine("7|h|2|3|0|1001|3|1|0");
    ASSERT_TRUE(app.ParseHallCommandLine());
    HallSnapshot first = Snapshot();
    first.seated.push_back(Person(1003, 3, false, "北风"));
    first.lookers = {Person(1005, 1, true, "看客"), Person(1006, 2, true, "路人"),
                     Person(1007, 2, true, "过客")};
    ASSERT_TRUE(app.LoadHallSnapshot(&first));
    // 1003 now watches, 1002 moved to chair 5; 1006 sits at chair 4; chair 3 is not named.
    HallSnapshot later = Snapshot();
    later.seated = {Person(1001, 1, false, "东风"), Person(1002, 5, false, "南山"),
                    Person(1006, 4, false, "路人")};
    later.lookers = {Person(1003, 1, true, "北风")};
    ASSERT_TRUE(app.LoadHallSnapshot(&later));
    EXPECT_EQ(app.GetChairUserId(1), 1001);
    EXPECT_EQ(app.GetChairUserId(2), 0);
    EXPECT_EQ(app.GetChairUserId(3), 0);
    EXPECT_EQ(app.GetChairUserId(4), 1006);
    EXPECT_EQ(app.GetChairUserId(5), 1002);
    EXPECT_EQ(app.GetLookerRecord(0)->userId, 1003);
    EXPECT_EQ(app.GetLookerRecord(1)->userId, 0);
    // One the snapshot does not name keeps the record an earlier message gave.
    EXPECT_EQ(app.GetLookerRecord(2)->userId, 1007);
}

TEST(HallSnapshot, PlayerRecordFromTheServersRecord) {
    CTestGameApp app;
    app.SetCommandLine("7|h|2|3|0|1001|3|1|0");
    ASSERT_TRUE(app.ParseHallCommandLine());
    HallSnapshot s = Snapshot();
    ASSERT_TRUE(app.LoadHallSnapshot(&s));
    PlayerWireRecord w{};
    w.userId = 7;
    w.flags = 2;
    w.word2 = 3;
    w.tableNo = 4;
    w.chair = 5;
    w.portrait = 6;
    w.level = 1;
    w.expSeconds = 119;
    w.silver = 21;
    CopyTextField(w.name, sizeof(w.name), "名字");
    PlayerRecord r{};
    r.isFriend = 1;
    CGameApp::PlayerRecordFromWire(&r, &w);
    EXPECT_EQ(r.expMinutes, 1);
    EXPECT_EQ(r.tableNo, 4);
    EXPECT_EQ(r.chair, 5);
    EXPECT_EQ(r.carried8, 3);
    EXPECT_EQ(r.silver, 21);
    EXPECT_STREQ(r.levelName, "入门");
    EXPECT_EQ(r.isFriend, 1);  // words the server's record does not carry stay
    PlayerWireRecord back{};
    back.unused30[0] = 99;
    CGameApp::PlayerRecordToWire(&back, &r);
    EXPECT_EQ(back.chair, 5);
    EXPECT_EQ(back.expSeconds, 119);
    EXPECT_EQ(back.unused30[0], 99);
    EXPECT_STREQ(back.name, "名字");
}

TEST(HallSnapshot, RandomTableReplacesTheSeats) {
    CTestGameApp app;
    app.SetCommandLine("7|h|2|3|0|1002|3|1|0");
    ASSERT_TRUE(app.ParseHallCommandLine());
    HallSnapshot s = Snapshot();
    app.LoadHallSnapshot(&s);
    std::vector<PlayerWireRecord> players(3);
    for (int i = 0; i < 3; ++i) {
        players[i].userId = 2000 + i;
        players[i].chair = i;
    }
    players[2].userId = 1002;
    CWireWriter w;
    EncodeTablePlayers(6, players, nullptr, 0, w);
    TablePlayersBlock block;
    ASSERT_TRUE(DecodeTablePlayers(CWireReader(w.Data(), w.Length()), &block));
    app.LoadTablePlayers(&block);
    EXPECT_EQ(app.GetTableNo(), 6);
    EXPECT_EQ(app.GetChair(), 2);
    EXPECT_EQ(app.GetTableInfo()->seatedCount, 3);
    EXPECT_EQ(app.GetChairUserId(0), 2000);
    EXPECT_EQ(app.GetChairUserId(3), 0);  // cleared
}

TEST(GameReplies, AReplyLargerThanTheTableRecordIsRefusedWhole) {
    CTestGameApp app;
    std::vector<unsigned char> reply(GAME_REPLY_BUFFER_SIZE + 1, 0x5A);
    EXPECT_FALSE(app.m_connection.StoreReply(reply.data(), GAME_REPLY_BUFFER_SIZE + 1));
    EXPECT_EQ(app.m_reply[0], 0);  // nothing of it was copied
    EXPECT_TRUE(app.m_connection.StoreReply(reply.data(), GAME_REPLY_BUFFER_SIZE));
    EXPECT_EQ(app.m_reply[GAME_REPLY_BUFFER_SIZE - 1], 0x5A);
    EXPECT_TRUE(app.m_connection.StoreReply(reply.data(), 0));
}

// The exit ends the connection first, while its socket window's class is registered and the
// log still open; then the class goes, then the log.
class CExitProbeConnection : public CTestConnection {
public:
    BOOL classRegistered = FALSE;
    int disconnects = 0;
    void Disconnect() override {
        WNDCLASS wc{};
        classRegistered = GetClassInfo(nullptr, SOCKET_WINDOW_CLASS, &wc);
        if (++disconnects == 1) FileLogPrintf("exit probe: the connection ends");
        CTestConnection::Disconnect();
    }
};

class CExitProbeApp : public CTestGameApp {
public:
    CExitProbeConnection probe;
    CGameConnection* GetConnection() override { return &probe; }
};

TEST(AppExit, TheConnectionEndsBeforeTheSocketClassAndTheLog) {
    ASSERT_TRUE(RegisterSocketWindowClass());
    FileLogInit("Game", 0xA001D);
    CExitProbeApp app;
    app.ExitInstance();
    EXPECT_EQ(app.probe.disconnects, 1);
    EXPECT_TRUE(app.probe.classRegistered);
    EXPECT_NE(framework_test::TodayLog().find("exit probe: the connection ends"),
              std::string::npos);
    WNDCLASS wc{};
    EXPECT_FALSE(GetClassInfo(nullptr, SOCKET_WINDOW_CLASS, &wc));
    // The log is closed: a later line goes nowhere.
    FileLogPrintf("exit probe: after the exit");
    EXPECT_EQ(framework_test::TodayLog().find("exit probe: after the exit"), std::string::npos);
}

TEST(AppPaths, ProgramAndPlatformPaths) {
    CTestGameApp app;
    app.SetCommandLine("7|h|2|3|0|1001|3|1|0");
    ASSERT_TRUE(app.ParseHallCommandLine());
    const CString exe = CGameApp::GetExeDir();
    EXPECT_EQ(exe.Right(1), "\\");
    EXPECT_STREQ(app.GetIniPath(), exe + "Tavo.ini");
    EXPECT_STREQ(CGameApp::GetTempDir(), exe + "temp\\");
    HallSnapshot s = Snapshot();
    CopyTextField(s.room.advertUrl, sizeof(s.room.advertUrl), "http://127.0.0.1:81");
    CopyTextField(s.room.noticeHost, sizeof(s.room.noticeHost), "127.0.0.1:81");
    ASSERT_TRUE(app.LoadHallSnapshot(&s));
    EXPECT_STREQ(app.GetAdvertUrl(), "http://127.0.0.1:81/advert/window/7/zr.htm");
    EXPECT_STREQ(app.GetRulesUrl(), "http://127.0.0.1:81/rules/Tavo.html");
    EXPECT_STREQ(app.GetSkinPageUrl(), "http://127.0.0.1:81/skin/Tavo/");
}

}  // namespace
