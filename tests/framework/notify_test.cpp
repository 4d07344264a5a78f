// Every framework notification reaching its handler over the wire, the game layer's handler
// taking its own first, and malformed bodies logged and dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tests/framework/ClientFixture.h"

namespace {

using NotifyTest = ClientTest;

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The bytes in hex, as the server's "notify TABLE raw ID HEX" takes them.
std::string Hex(const CWireWriter& bytes) {
    std::string hex;
    for (int i = 0; i < bytes.Length(); ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", bytes.Data()[i]);
        hex += two;
    }
    return hex;
}

TEST_F(NotifyTest, EveryNotificationReachesItsHandler) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"notify 0 raw 400006", "Game"},
        {"notify 0 scores", "OnPlayerScore"},
        {"notify 0 message hello", "OnServerMessage"},
        {"notify 0 silver 1002", "OnSilverNotEnough"},
        {"notify 0 score-low 1003", "OnScoreNotEnough"},
        {"notify 0 score-high 1004", "OnScoreOverLimit"},
        {"notify 0 total-rounds 1002 8", "OnTotalRoundsOverLimit"},
        {"notify 0 table-rounds 16", "OnTableRoundsOverLimit"},
        {"notify 0 hours 0830-1200 1400-1805", "OnOutsideOpenHours"},
        {"notify 0 hours", "OnOutsideOpenHours"},
        {"pass-user 1001", "OnPassUserToHall"},
        {"random-table 0 3", "OnTableStart"},
        {"notify 3 session-end", "OnSessionEnd"},
    };
    auto& calls = app->m_handler.calls;
    for (const auto& [command, handler] : steps) {
        SCOPED_TRACE(command);
        calls.clear();
        ASSERT_EQ(ServerCommand(command).rfind("ok", 0), 0u);
        ASSERT_TRUE(Until([&] { return Contains(calls, handler); }));
    }
    // The game layer's own id never reached the framework's handler.
    EXPECT_EQ(app->m_handler.gameNotifications, 1);
    // The random table: players reloaded, then the start data.
    EXPECT_EQ(app->GetTableNo(), 3);
    EXPECT_EQ(TableView()->reloads, 1);
    EXPECT_EQ(PlayerView()->scoreUpdates, 1);
    // The table-ending messages, all in the one modeless box that ends the client.
    EXPECT_EQ(std::set<HWND>(boxes.begin(), boxes.end()).size(), 1u);
    const std::vector<std::string> texts = {
        "hello",
        "南山松的银子不够了，这一桌游戏结束。",
        "西湖月的积分不够了，这一桌游戏结束。",
        "北窗竹的积分超出限制，这一桌游戏结束。",
        "南山松的总局数超出限制(8局)，这一桌游戏结束。",
        "这一桌的局数超出限制(16局)，游戏结束。",
        "已超出限定时间，不能继续游戏。下列时间段开放：\r\n\r\n8点30分 ~ 12点00分\r\n"
        "14点00分 ~ 18点05分\r\n",
        "已超出限定时间，不能继续游戏。",
    };
    EXPECT_EQ(boxTexts, texts);
    EXPECT_NE(HallEvent("pass-user 1001").find("user=1001"), std::string::npos);
    // After the session's end the hall's player-exit message is ignored.
    EXPECT_FALSE(Frame()->IsSessionActive());
    EXPECT_FALSE(app->m_connection.IsConnected());
    ASSERT_EQ(HallCommand("player-exit 1001 1002"), "ok");
    EXPECT_EQ(app->m_connection.keepAlives, 0);
}

TEST_F(NotifyTest, MalformedBodiesAreLoggedAndDropped) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    const char* malformed[] = {
        "notify 0 raw 211030 e80300000000000000000000000000000000000000",  // 1000 entries
        "notify 0 raw 211030 ffffffff000000000000000000000000000000",      // count -1
        "notify 0 raw 211137 0000000000000000090000",                      // short
        "notify 0 raw 211028 00000000000000003200000000",                  // 50 players
        "notify 0 raw 211011 01020304",                                    // short record
        "notify 0 raw 211010 e9030000",                                    // short
        "notify 0 raw 201210 e9030000",                                    // short chat
        "notify 0 raw 201200 e9030000",                                    // short call
        "notify 0 raw 211134 ea030000",                                    // no limit
        "notify 0 raw 211136 00000000",                                    // no limit
        "notify 0 raw 211138 0000000000000000",                            // no text
        "notify 0 raw 211110",                                             // empty
        "notify 0 raw 211025",                                             // empty
        "notify 0 raw 211020 01",                                          // short
    };
    for (const char* command : malformed) {
        SCOPED_TRACE(command);
        ASSERT_EQ(ServerCommand(command).rfind("ok", 0), 0u);
    }
    // A count of 9 open periods in a whole body is refused as well.
    CWireWriter hours;
    OpenHoursNotice nine{};
    nine.count = 9;
    EncodeOpenHours(nine, hours);
    ASSERT_EQ(ServerCommand("notify 0 raw 211137 " + Hex(hours)).rfind("ok", 0), 0u);
    // A sound message after them still arrives: the client lives on and dropped them all.
    ASSERT_EQ(ServerCommand("notify 0 message after").rfind("ok", 0), 0u);
    ASSERT_TRUE(Until([this] { return !boxTexts.empty(); }));
    EXPECT_EQ(boxTexts, std::vector<std::string>{"after"});
    const std::string log = ClientLog();
    std::size_t drops = 0;
    for (std::size_t at = log.find("malformed; dropped"); at != std::string::npos;
         at = log.find("malformed; dropped", at + 1))
        ++drops;
    EXPECT_EQ(drops, std::size(malformed) + 1);
    // Each line names its notification.
    for (const char* command : malformed) {
        const int id = std::atoi(command + std::strlen("notify 0 raw "));
        EXPECT_STRNE(PlatformIdName(id), "") << id;
        EXPECT_NE(log.find(std::string("notification ") + PlatformIdName(id) + " (" +
                           std::to_string(id) + ") of "),
                  std::string::npos)
            << command;
    }
    EXPECT_EQ(app->GetTableNo(), 0);
    for (const std::string& line : ChatView()->lines)
        EXPECT_EQ(line.find("说"), std::string::npos);
}

// A chat text that fills its field without a zero (longer than a chat text may be) shows up to
// its last whole character: 39 Chinese characters and "！" showed "...人和福?", the handler having
// put the text's zero into the second byte of "！".
TEST_F(NotifyTest, AChatTextFillingItsFieldEndsAtAWholeCharacter) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "天下太";
    text += "人和福";
    ChatBody chat{};
    chat.header = {1002, 101, 0, 1};
    CWireWriter body;
    EncodeChatBody(chat, body);
    body.Bytes(CHAT_BODY_SIZE - 80, (text + "！").data(), 80);
    ASSERT_EQ(
        ServerCommand("notify 0 raw " + std::to_string(GR_CHAT) + " " + Hex(body)).rfind("ok", 0),
        0u);
    const auto& lines = ChatView()->lines;
    const auto said = [&] {
        return std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("说: ") != std::string::npos;
        });
    };
    ASSERT_TRUE(Until([&] { return said() != lines.end(); }));
    EXPECT_EQ(*said(), "南山松[老松]说: " + text);
}

// The transport tells of a broken connection with message id 0; a server message that happens
// to be numbered 1 or 2 is a message like any other and leaves the connection up.
TEST_F(NotifyTest, ServerMessagesNumberedOneOrTwoLeaveTheConnectionUp) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    for (const char* command : {"notify 0 raw 1", "notify 0 raw 2 e9030000"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(ServerCommand(command).rfind("ok", 0), 0u);
    }
    ASSERT_EQ(ServerCommand("notify 0 message after").rfind("ok", 0), 0u);
    ASSERT_TRUE(Until([this] { return !boxTexts.empty(); }));
    EXPECT_EQ(boxTexts, std::vector<std::string>{"after"});
    EXPECT_TRUE(app->m_connection.IsConnected());
    EXPECT_EQ(ClientLog().find("connection lost"), std::string::npos);
    EXPECT_TRUE(Frame()->IsSessionActive());
}

// A looker's leave looks among the lookers only: an id of a seated player leaves the seat.
TEST_F(NotifyTest, ALookersLeaveRemovesOnlyALooker) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    ASSERT_EQ(app->GetChairUserId(1), 1002);
    ASSERT_EQ(app->GetLookerRecord(0)->userId, 1005);
    struct {
        const char* command;
        int seat1;
        int looker0;
    } cases[] = {
        {"notify 0 raw 211020 ea030000", 1002, 1005},  // 1002 is seated
        {"notify 0 raw 211020 00000000", 1002, 1005},  // no user
        {"notify 0 raw 211020 ed030000", 1002, 0},     // 1005 watches
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto& calls = app->m_handler.calls;
        calls.clear();
        ASSERT_EQ(ServerCommand(c.command).rfind("ok", 0), 0u);
        ASSERT_TRUE(Until([&] { return Contains(calls, "OnLookerLeave"); }));
        EXPECT_EQ(app->GetChairUserId(1), c.seat1);
        EXPECT_EQ(app->GetLookerRecord(0)->userId, c.looker0);
    }
}

}  // namespace
