// What the server hears as the client leaves a table that ended for it. After a table-ending
// text of the server (its count-down box answered) or the hall's word that another player left
// (the close 3 seconds later), the close talks to the server as every close does while the
// connection holds: a seated player's close asks whether a game runs, then the client leaves;
// the player is asked before leaving only when the server says a game runs. After the server
// ended the session nobody is left to tell: the close sends nothing. The requests are read
// where the server receives them, from its log, for a seated player and a looker, with and
// without a hand running.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/uithread.h"
#include "tests/framework/ClientFixture.h"

namespace {

enum class Way { kServerText, kOtherPlayerLeft, kSessionEnd };

struct Kind {
    const char* name;
    Way way;
    const char* command;  // the server's command that sends the notification
};

const Kind kKinds[] = {
    {"ServerMessage", Way::kServerText, "notify 0 message maintenance at 22:00"},
    {"SilverNotEnough", Way::kServerText, "notify 0 silver 1002"},
    {"ScoreNotEnough", Way::kServerText, "notify 0 score-low 1003"},
    {"ScoreOverLimit", Way::kServerText, "notify 0 score-high 1004"},
    {"TotalRoundsOverLimit", Way::kServerText, "notify 0 total-rounds 1002 8"},
    {"TableRoundsOverLimit", Way::kServerText, "notify 0 table-rounds 16"},
    {"OutsideOpenHours", Way::kServerText, "notify 0 hours 0830-1200"},
    {"OtherPlayerLeft", Way::kOtherPlayerLeft, nullptr},
    {"SessionEnd", Way::kSessionEnd, "notify 0 session-end"},
};

struct Ended {
    Kind kind;
    bool looker;   // the client watches chair 0 (user 1005) instead of sitting there (1001)
    bool hand;     // a hand runs at the server
    bool askRoom;  // the room has option B bit 64: the client asks the server for leave
};

void PrintTo(const Ended& c, std::ostream* os) {
    *os << c.kind.name << (c.looker ? ", a looker" : ", a seated player")
        << (c.hand ? ", in a hand" : ", between hands")
        << (c.askRoom ? ", in a room that asks for leave" : "");
}

// Whether the server's log line is the one of the user entering, and on which connection.
bool Entered(const std::string& line, int user, int* connection) {
    int entered = 0;
    return std::sscanf(line.c_str(), "devserver: connection %d: user %d entered table", connection,
                       &entered) == 2 &&
           entered == user;
}

// The requests the server logged as received from the user's connection after it entered, by
// name; a leave (or an ask for leave that the server granted) with the user it was for
// ("GR_LEAVE_GAME 1002").
std::vector<std::string> ReceivedAfterEntering(const std::vector<std::string>& log, int user) {
    std::vector<std::string> received;
    int own = 0;
    for (const std::string& line : log) {
        int connection = 0, message = 0, id = 0, table = 0, leaver = 0;
        if (Entered(line, user, &connection)) {
            own = connection;
        } else if (std::sscanf(line.c_str(), "devserver: connection %d message %d id %d",
                               &connection, &message, &id) == 3) {
            if (own && connection == own) received.push_back(PlatformIdName(id));
        } else if ((std::sscanf(line.c_str(), "devserver: table %d: user %d leaves", &table,
                                &leaver) == 2 ||
                    std::sscanf(line.c_str(), "devserver: user %d has left already", &leaver) ==
                        1) &&
                   !received.empty() &&
                   (received.back() == "GR_LEAVE_GAME" || received.back() == "GR_ASK_LEAVE")) {
            received.back() += " " + std::to_string(leaver);
        }
    }
    return received;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts)
        all += (all.empty() ? "" : ", ") + t;
    return all;
}

class EndedTableTest : public ClientTest, public ::testing::WithParamInterface<Ended> {};

TEST_P(EndedTableTest, TheCloseTellsTheServerWhileTheConnectionHolds) {
    const Ended c = GetParam();
    const int user = c.looker ? 1005 : 1001;
    const std::string own = std::to_string(user);
    // The log of this case only: the cases of a program share the client's log file.
    const std::size_t logStart = ClientLog().size();
    FreezeClock();
    ToolSetup setup;
    setup.serverLog = true;
    if (c.askRoom) setup.tables = DefaultTables("OptionsB = 64\n");
    ASSERT_TRUE(StartTools(setup));
    ASSERT_TRUE(Enter(user));
    ASSERT_TRUE(UntilServerLogs("user " + own + " entered table")) << Joined(serverLog);
    int connection = 0;
    ASSERT_TRUE(Entered(serverLog.back(), user, &connection)) << serverLog.back();
    // The player the hall says left is at the table (a second client), as such a player is.
    RawClient other;
    if (c.kind.way == Way::kOtherPlayerLeft) {
        ASSERT_TRUE(other.Enter(serverPort, 1002, 1, false));
    }
    if (c.hand) {
        ASSERT_EQ(ServerCommand("hand 0 start").rfind("ok", 0), 0u);
    }
    const HWND frame = Frame()->GetSafeHwnd();
    // The server's line as it takes the end of this client's connection.
    const std::string connectionEnds = "connection " + std::to_string(connection) + " closed: ";
    // The server ends the session when a seated player leaves a running hand: the client then
    // ends its connection, and its close timer closes nothing (the player closes the window).
    const bool sessionEnds = c.kind.way == Way::kSessionEnd ||
                             (c.kind.way == Way::kOtherPlayerLeft && !c.looker && c.hand);
    // Every box is answered 确定 as it shows: the text's box closes the client, and the
    // question before leaving (when the server says a game runs) lets the player leave.
    autoAnswer = IDOK;
    switch (c.kind.way) {
        case Way::kServerText:
        case Way::kSessionEnd:
            ASSERT_EQ(ServerCommand(c.kind.command).rfind("ok", 0), 0u);
            break;
        case Way::kOtherPlayerLeft:
            ASSERT_EQ(HallCommand("player-exit " + own + " 1002"), "ok");
            ASSERT_TRUE(Until([this] { return TableView()->gameEnds > 0; }));
            if (!sessionEnds) AdvanceClock(3000);
            break;
    }
    if (sessionEnds) {
        ASSERT_TRUE(UntilServerLogs(connectionEnds)) << Joined(serverLog);
        ::PostMessage(frame, WM_CLOSE, 0, 0);
    }
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }))
        << "the window stays; the client's log:\n"
        << ClientLog().substr(logStart) << "the server's log:\n  " << Joined(serverLog);
    tavo::ui::ClearQuitForTesting();
    EXPECT_NE(HallEvent("exit " + own), "");
    // Everything the client sent has reached the server once its connection has ended.
    if (!sessionEnds) {
        EndClient();
        ASSERT_TRUE(UntilServerLogs(connectionEnds)) << Joined(serverLog);
    }

    std::vector<std::string> expected;
    // (A seated client tells the server of the other player's leave, for that player.)
    if (c.kind.way == Way::kOtherPlayerLeft && !c.looker) expected.push_back("GR_LEAVE_GAME 1002");
    if (!sessionEnds) {
        if (!c.looker) expected.push_back("GR_QUERY_PLAYING");
        expected.push_back((c.askRoom ? "GR_ASK_LEAVE " : "GR_LEAVE_GAME ") + own);
    }
    EXPECT_EQ(Joined(ReceivedAfterEntering(serverLog, user)), Joined(expected))
        << "the server's log:\n  " << Joined(serverLog);
    // The player is asked only when the server says a game runs.
    const bool asked = !c.looker && c.hand && !sessionEnds;
    int questions = 0;
    for (const std::string& text : boxTexts)
        questions += text.find("确定退出吗") != std::string::npos;
    EXPECT_EQ(questions, asked ? 1 : 0);
    const std::string log = ClientLog().substr(logStart);
    if (sessionEnds) {
        for (const char* line :
             {"the table has ended for this client: a player left and the server ended the game",
              "closing without asking: a player left and the server ended the game",
              "the server is not told: the connection to the server is gone"})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    } else {
        EXPECT_EQ(log.find("the table has ended for this client"), std::string::npos) << log;
        EXPECT_EQ(log.find("closing without asking"), std::string::npos) << log;
        EXPECT_NE(log.find("the player leaves the table"), std::string::npos) << log;
        EXPECT_EQ(log.find("the server says a game runs at the table") != std::string::npos, asked)
            << log;
    }
}

std::vector<Ended> Cases() {
    std::vector<Ended> cases;
    for (const Kind& kind : kKinds)
        for (bool looker : {false, true})
            for (bool hand : {true, false})
                cases.push_back({kind, looker, hand, false});
    // In a room that asks for leave the ask takes the leave's place (a server's message, in a
    // hand).
    for (bool looker : {false, true})
        cases.push_back({kKinds[0], looker, true, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, EndedTableTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Ended>& info) {
                             const Ended& c = info.param;
                             return std::string(c.kind.name) + (c.looker ? "_Looker" : "_Seated") +
                                    (c.hand ? "_InAHand" : "_BetweenHands") +
                                    (c.askRoom ? "_AskingForLeave" : "");
                         });

}  // namespace
